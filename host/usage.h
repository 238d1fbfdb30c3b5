// The Linux entry's answers to --help and --version, which no switch of the saver's own means.
// Kept apart from the entry so that the switch table stays as it is for everything else.
#pragma once

// When the arguments (without the program name) are exactly "--help", "-h" or "--version",
// prints the usage or the name and version on standard output and returns 1; else 0.
int AnswerUsage(int argc, char **argv);
