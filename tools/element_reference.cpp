#include "tools/element_reference.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "tools/element_notes.h"

namespace wexel::tools {

namespace {

const char* RoleOfContext(Context c) {
    static const char* kRoles[kContextCount] = {"command", "number",  "logic",  "text",  "icon",
                                                "map",     "picture", "sprite", "sound", "music"};
    return kRoles[int(c)];
}

const char* ValueNoun(Context c) {
    static const char* kNouns[kContextCount] = {
        "a command", "a number",  "a logic value", "a text",  "an icon",
        "a map",     "a picture", "a sprite",      "a sound", "music"};
    return kNouns[int(c)];
}

// What stands in a form for a value of the context.
std::string Placeholder(Context c) {
    if (c == Context::Cmd) return "COMMANDS...";
    std::string role = RoleOfContext(c);
    for (char& ch : role) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return role;
}

std::string NumberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    // The shortest form that reads back as the same double.
    for (int precision = 1; precision <= 17; ++precision) {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, v);
        if (std::strtod(shorter, nullptr) == v) return shorter;
    }
    return buf;
}

std::string SlotDefault(const SlotInfo& slot) {
    if (slot.context == Context::Cmd) return "";
    if (slot.default_value == nullptr) {
        switch (slot.context) {
            case Context::Icon:
                return "the empty icon";
            case Context::Pic:
                return "the empty picture";
            case Context::Snd:
                return "the empty sound";
            default:
                return "none";
        }
    }
    if (slot.default_value[0] == 0) return "the empty text";
    return slot.default_value;
}

// How the element is written where it compiles in the shape's context.
std::string Usage(const ElementInfo& e, const ElementShape& shape) {
    const std::string name = e.name;
    switch (shape.kind) {
        case ShapeKind::Emit:
            return name;
        case ShapeKind::Constant:
            if (shape.context == Context::Bool) return name;
            return name + "  (= " + NumberText(shape.value) + ")";
        case ShapeKind::Literal:
            if (e.function_id == 16) return "5, -2.5, 1e3, or (num digit_1 literal_point digit_5)";
            if (shape.context == Context::Txt) return "\"a text\"";
            return "(" + name + " :icon N)";
        case ShapeKind::Operand:
            if (shape.operand_default)
                return "(" + name + " [" + Placeholder(shape.operand) +
                       "]), without one: " + shape.operand_default;
            return "(" + name + " " + Placeholder(shape.operand) + ")";
        case ShapeKind::Nary:
            return "(" + name + " " + Placeholder(shape.operand) + "...)";
        case ShapeKind::Slots: {
            std::string form = "(" + name;
            for (const SlotInfo& slot : shape.slots)
                form += " (" + std::string(slot.name) + " " + Placeholder(slot.context) + ")";
            return form + ")";
        }
        case ShapeKind::Variable: {
            const bool property = e.role == ElementRole::Property;
            const std::string target = property ? "(" + name + " NAME)" : "NAME";
            if (shape.context == Context::Cmd)
                return "(set " + target + " " + Placeholder(shape.operand) + ")";
            return property ? target : "NAME, of a variable declared as (" + name + " NAME ...)";
        }
        case ShapeKind::Call:
            if (shape.context == Context::Cmd)
                return "(FUNCTION (PARAMETER VALUE)...), a call of a user function";
            return "(FUNCTION (PARAMETER VALUE)...), whose result is " +
                   std::string(ValueNoun(shape.context));
        case ShapeKind::Case:
            return "(case (case_expr VALUE) (case_on (case_equ VALUE)... COMMANDS...)... "
                   "(default COMMANDS...))";
    }
    return name;
}

std::string SlotLine(const SlotInfo& slot) {
    std::string line = std::string(slot.name) + ": " +
                       (slot.context == Context::Cmd ? "commands" : RoleOfContext(slot.context));
    std::string d = SlotDefault(slot);
    if (!d.empty()) line += ", default " + d;
    return line;
}

const char* RoleText(ElementRole role) {
    switch (role) {
        case ElementRole::Tree:
            return "part of the program tree";
        case ElementRole::Slot:
            return "a parameter slot, written inside its element by the slot's name";
        case ElementRole::Part:
            return "a part of one construct";
        default:
            return "";
    }
}

std::string ContextList(const ElementInfo& e) {
    std::string list;
    for (int c = 0; c < kContextCount; ++c)
        if (e.contexts & ContextBit(Context(c)))
            list += (list.empty() ? "" : " ") + std::string(kContextNames[c]);
    return list.empty() ? "none" : list;
}

std::string Meaning(const ElementInfo& e) {
    const char* meaning = ElementMeaning(e.function_id);
    return meaning ? meaning : "";
}

std::string MarkdownEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '|')
            out += "\\|";
        else
            out += c;
    }
    return out;
}

// The subsystems that own elements, in the order the table first names them.
std::vector<std::string> Owners() {
    std::vector<std::string> owners;
    for (const ElementInfo& e : AllElements())
        if (std::find(owners.begin(), owners.end(), e.owner) == owners.end())
            owners.push_back(e.owner);
    return owners;
}

}  // namespace

std::string DescribeElement(const ElementInfo& e) {
    std::string out = std::string(e.name) + "  (FunctionId " + std::to_string(e.function_id) +
                      ", contexts " + ContextList(e) + ", " + e.owner + ")\n";
    std::string meaning = Meaning(e);
    if (!meaning.empty()) out += "  " + meaning + "\n";
    if (e.shapes.empty() && RoleText(e.role)[0] != 0)
        out += "  " + std::string(RoleText(e.role)) + "\n";
    for (const ElementShape& shape : e.shapes) {
        out += "  as " + std::string(RoleOfContext(shape.context)) + ": " + Usage(e, shape) + "\n";
        for (const SlotInfo& slot : shape.slots) out += "      " + SlotLine(slot) + "\n";
    }
    return out;
}

bool ContextByName(const std::string& name, Context* context) {
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (int c = 0; c < kContextCount; ++c) {
        if (upper == kContextNames[c]) {
            *context = Context(c);
            return true;
        }
    }
    return false;
}

std::string ListElementsIn(Context context) {
    std::string out;
    for (const ElementInfo& e : AllElements())
        if (e.contexts & ContextBit(context)) out += DescribeElement(e);
    return out;
}

std::string ListAllElements() {
    std::string out;
    for (const std::string& owner : Owners()) {
        out += std::string(out.empty() ? "" : "\n") + "== " + owner + "\n";
        for (const ElementInfo& e : AllElements())
            if (owner == e.owner) out += DescribeElement(e);
    }
    return out;
}

std::string ElementsMarkdown() {
    std::string out =
        "# The built-in elements\n\n"
        "Generated from the element table by `wexel-tool elements --markdown`; do not edit.\n"
        "Each element is listed with its FunctionId, the contexts it compiles in (CMD commands,\n"
        "NUM numbers, BOOL logic, TXT texts, ICON icons, MAP maps, PIC pictures, SPR sprites,\n"
        "SND sounds, MUS music), how the text form writes it in each context with its slots and\n"
        "their defaults, and what it means. `wexel-tool elements NAME` prints one of them.\n";
    for (const std::string& owner : Owners()) {
        out += "\n## " + owner +
               "\n\n| element | id | contexts | written as | meaning |\n|---|---|---|---|---|\n";
        for (const ElementInfo& e : AllElements()) {
            if (owner != e.owner) continue;
            std::string written;
            for (const ElementShape& shape : e.shapes) {
                if (!written.empty()) written += "<br>";
                written +=
                    std::string(RoleOfContext(shape.context)) + ": `" + Usage(e, shape) + "`";
                std::string slots;
                for (const SlotInfo& slot : shape.slots)
                    slots += (slots.empty() ? "" : "; ") + SlotLine(slot);
                if (!slots.empty()) written += " — " + slots;
            }
            if (written.empty()) written = RoleText(e.role);
            out += "| `" + MarkdownEscape(e.name) + "` | " + std::to_string(e.function_id) + " | " +
                   ContextList(e) + " | " + MarkdownEscape(written) + " | " +
                   MarkdownEscape(Meaning(e)) + " |\n";
        }
    }
    return out;
}

}  // namespace wexel::tools
