// The places of the stand-in's layers, lowest first. A layer's library compiles with SWEET_LAYER
// set to its place, and each layer's headers refuse a lower one, so an include upwards does not
// build. The program, the tools and the tests set no SWEET_LAYER and may include every header.
#pragma once

#define SWEET_LAYER_CORE 1
#define SWEET_LAYER_GDI 2
#define SWEET_LAYER_CONTROLS 3
#define SWEET_LAYER_DIALOG 4
