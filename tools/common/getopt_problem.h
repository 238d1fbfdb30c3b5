// The one-line message of the tools for an option that getopt_long refused, shared by
// sweetsav-snapshot and sweetsav-hack so that both word their usage errors alike.
#pragma once
#include <getopt.h>

#include <string>

// c is what getopt returned ('?' or ':'), arg the word it was reading (argv[optind - 1], or null),
// long_options the table it was given. getopt itself must print nothing (opterr is 0).
std::string getopt_problem(int c, const char *arg, const option *long_options);
