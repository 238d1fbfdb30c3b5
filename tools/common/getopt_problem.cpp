// Wording of the tools' usage errors: a missing value, a value given to an option without one,
// an unknown option.
#include "tools/common/getopt_problem.h"

std::string getopt_problem(int c, const char *arg_or_null, const option *long_options) {
    std::string arg = arg_or_null ? arg_or_null : "";
    if (c == ':') return "option '" + arg + "' needs a value";
    std::string name = arg.substr(0, arg.find('='));
    std::size_t first = name.find_first_not_of('-');
    std::string bare = name.substr(first == std::string::npos ? name.size() : first);
    // For a known long option given a value it takes none, getopt sets optopt to its code.
    if (optopt && arg.find('=') != std::string::npos)
        for (const option *o = long_options; o->name; ++o)
            if (bare == o->name) return "option '" + name + "' takes no value";
    if (optopt > 0 && optopt < 256 && arg.rfind("--", 0) != 0)
        return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
    return "unknown option '" + arg + "'";
}
