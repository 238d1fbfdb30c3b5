// The Linux entry's own options, which no switch of the saver's means: -display NAME in front
// of the switches, and --help and --version. Kept apart from the entry so that the switch table
// stays as it is for everything else.
#pragma once
#include <string>

// Reads the arguments (argv[1] on). -display NAME, --display NAME or --display=NAME in front
// sets DISPLAY for this process and what it starts; the words after them, joined with single
// blanks, go to *lpCmdLine. Returns -1 when the saver's entry is to take that line; otherwise the
// exit code: 0 after exactly "--help", "-h" or "--version" was answered on standard output, 2
// after a usage error (a word that starts with "--" and is no known long option, or a -display
// without a name), said in one line and a pointer to --help on standard error.
int ReadCommandLine(int argc, char **argv, std::string *lpCmdLine);
