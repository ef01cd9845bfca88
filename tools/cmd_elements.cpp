/*
 * Prints parts of the built-in element table. The arguments reduce to a flag and at most one word;
 * the word is looked up as an element, then as a context, and without a word everything is listed.
 * Each successful branch only builds a string, and a single write at the end sends it out and
 * reports a failure.
 */
#include <cstdio>

#include "tools/commands.h"
#include "tools/element_reference.h"
#include "tools/file_io.h"

namespace wexel::tools {

namespace {

const char kElementsUsage[] =
    "Usage: wexel-tool elements [--markdown] [NAME|CONTEXT]\n"
    "Prints the built-in elements from the element table: each one's FunctionId, the\n"
    "contexts it compiles in, how the text form writes it there, its slots with their\n"
    "defaults, and its meaning.\n"
    "  NAME        one element, by its name in the text form (repeat, text_add, sprite_x)\n"
    "  CONTEXT     the elements that compile in a context: CMD (commands), NUM (numbers),\n"
    "              BOOL (logic), TXT (texts), ICON, MAP, PIC (pictures), SPR (sprites),\n"
    "              SND (sounds), MUS (music); in capitals, since map, sprite, text and the\n"
    "              like are names of elements too\n"
    "  --markdown  every element as the Markdown of docs/elements.md\n"
    "  --help      show this help\n";

}  // namespace

int RunElements(const std::vector<std::string>& args) {
    std::string what;
    bool markdown = false;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kElementsUsage, stdout);
            return kExitOk;
        }
        if (a == "--markdown") {
            markdown = true;
        } else if (!a.empty() && a[0] == '-' && a != "-" && a != "--" && a != "-=") {
            // The words "-", "--" and "-=" are exempt from this branch and reach the lookup below
            // as names.
            std::fprintf(stderr, "wexel-tool elements: unknown option %s\n%s", a.c_str(),
                         kElementsUsage);
            return kExitUsage;
        } else if (what.empty()) {
            what = a;
        } else {
            std::fputs("wexel-tool elements: one element or context at a time\n", stderr);
            return kExitUsage;
        }
    }
    // Checked after the loop, so the clash is caught whichever of the two comes first.
    if (markdown && !what.empty()) {
        std::fputs("wexel-tool elements: --markdown writes every element\n", stderr);
        return kExitUsage;
    }
    std::string text;
    // Filled by ContextByName and read only in the branch where that call succeeded.
    Context context;
    if (markdown) {
        text = ElementsMarkdown();
    } else if (what.empty()) {
        text = ListAllElements();
    } else if (const ElementInfo* e = FindElementByName(what)) {
        text = DescribeElement(*e);
    } else if (ContextByName(what, &context)) {
        text = ListElementsIn(context);
    } else {
        // An element is tried before a context, so a word that matched both would show the
        // element. A word that matches neither counts as bad input, not as wrong usage.
        std::fprintf(stderr,
                     "wexel-tool elements: '%s' is no element and no context (run "
                     "'wexel-tool elements' for them all)\n",
                     what.c_str());
        return kExitBadInput;
    }
    std::string reason;
    if (!WriteStandardOutput(text, &reason)) {
        std::fprintf(stderr, "wexel-tool elements: %s\n", reason.c_str());
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace wexel::tools
