/*
 * Turns the words of a command line into the fields of a CommandLine. parse() makes one pass over
 * argv: flags set a bool, valued options go through a table that pairs each name with the string
 * it fills, the first other word becomes the command and later ones its arguments. It stops at the
 * first bad word with error set, and the fields read so far stay filled. wantsJson() scans argv on
 * its own, so its answer does not depend on parse() succeeding.
 */
#include "tools/nmsctl/CommandLine.h"

namespace nmsctl {

namespace {

// The comma-separated items of a --kind value.
void splitInto(const std::string& text, std::vector<std::string>* out) {
    size_t start = 0;
    // The bound is inclusive so that an empty last item is kept: "a," gives "a", then "" at start
    // 2, which equals the size.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        out->push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

bool wantsJson(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--json") {
            return true;
        }
    }
    return false;
}

bool CommandLine::parse(int argc, char** argv) {
    struct Valued {
        const char* name;
        std::string* value;
        bool* given;
    };
    bool ignored = false;
    std::string kind;
    bool kindGiven = false;
    const Valued valued[] = {
            {"--root", &root, &rootGiven}, {"--profile", &profile, &ignored},
            {"--port", &port, &ignored},   {"--device", &device, &ignored},
            {"--count", &count, &ignored}, {"--kind", &kind, &kindGiven},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--json") {
            json = true;
            continue;
        }
        if (word == "--follow") {
            follow = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            help = true;
            continue;
        }
        if (word == "--version") {
            version = true;
            continue;
        }
        if (word.rfind("--", 0) == 0) {
            const size_t equals = word.find('=');
            // Without an '=' equals is npos, and substr() then takes the whole word.
            const std::string name = word.substr(0, equals);
            const Valued* option = nullptr;
            for (const Valued& v : valued) {
                if (name == v.name) {
                    option = &v;
                }
            }
            if (option == nullptr) {
                error = "unknown option " + name;
                return false;
            }
            if (equals != std::string::npos) {
                *option->value = word.substr(equals + 1);
            } else if (i + 1 < argc) {
                *option->value = argv[++i];
            } else {
                *option->value = "";
            }
            if (option->value->empty()) {
                error = name + " needs a value";
                return false;
            }
            *option->given = true;
            // A repeated --kind adds to the kinds, while repeating another valued option replaces
            // its value.
            if (option->value == &kind) {
                splitInto(kind, &kinds);
            }
            continue;
        }
        if (command.empty()) {
            command = word;
        } else {
            args.push_back(word);
        }
    }
    // Help and version stand on their own, so only a line without them must name a command.
    if (command.empty() && !help && !version) {
        error = "no command given";
        return false;
    }
    return true;
}

}  // namespace nmsctl
