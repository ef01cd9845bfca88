/*
 * Loads a program image from a raw file or out of an executable, and prints its contents in
 * figures. LoadImageFile picks the route from the first bytes of the file and leaves the decoding
 * to ParseImage. DescribeImage then works from the parsed ImageFile alone, taking section sizes
 * from SummariseSection and media details from DescribeMediaRecord. Its counts come from the item
 * vectors at the time of the call, so an edited image can be described as well.
 */
#include "tools/info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/elements.h"
#include "startup/image_location.h"
#include "tools/media.h"
#include "tools/media_records.h"
#include "tools/program_scope.h"

namespace wexel::tools {

// Looks at the leading bytes and nothing more. The ELF mark is written as two literals because the
// hexadecimal escape would otherwise take the E as another digit. The size tests come first, so a
// short or empty file is simply not an executable.
bool IsExecutable(const Bytes& bytes) {
    return (bytes.size() >= 4 && std::memcmp(bytes.data(),
                                             "\x7F"
                                             "ELF",
                                             4) == 0) ||
           (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z');
}

bool LoadImageFile(const std::string& path, ImageFile* image, std::string* reason) {
    Bytes bytes;
    if (!ReadFileBytes(path, &bytes, reason)) return false;
    if (bytes.empty()) {
        *reason = path + ": file is empty";
        return false;
    }
    ImageSearch search{};
    // Three bytes are compared, not the four of the full magic. An image with another version byte
    // therefore still goes to ParseImage, whose message mentions the version, and is not reported
    // as an unknown kind of file.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), kImageMagic, 3) == 0) {
        // A raw image file: parse it whole, so that bytes after the sections are kept too.
    } else if (!IsExecutable(bytes)) {
        *reason = path + ": " + NotAProgramReason(bytes.data(), bytes.size());
        return false;
    } else if (FindProgramImage(bytes.data(), bytes.size(), &search)) {
        // The found range is copied into a new vector before the old one is replaced, since the
        // iterators point into the old one. The rest of the executable is dropped here and so does
        // not end up in the image's trailing bytes.
        bytes = Bytes(bytes.begin() + long(search.offset_bytes),
                      bytes.begin() + long(search.offset_bytes + search.size_bytes));
    } else {
        *reason = path + ": " + search.reason;
        return false;
    }
    // ParseImage does not know the file name, so the path is put in front of its reason here.
    if (!ParseImage(bytes, image, reason)) {
        *reason = path + ": " + *reason;
        return false;
    }
    return true;
}

std::string DescribeImage(const ImageFile& image) {
    std::string out;
    // Shared by the report lines below; snprintf cuts text that is too long for it instead of
    // writing past its end.
    char line[256];
    out += "section    size_bytes   records\n";
    // Starts with the header and table, then gains each section's size, slack included, and the
    // trailing bytes. For a parsed image the sum is the number of bytes that were parsed.
    uint64_t total = kFirstPayloadOffset;
    for (int32_t k = 0; k < kSectionCount; ++k) {
        SectionSummary s = SummariseSection(image, k);
        total += s.size_bytes;
        std::snprintf(line, sizeof line, "%-9s %11llu %9lld\n", kSectionNames[k],
                      static_cast<unsigned long long>(s.size_bytes),
                      static_cast<long long>(s.record_count));
        out += line;
    }
    total += image.trailing.size();
    std::snprintf(line, sizeof line, "image size: %llu bytes\n",
                  static_cast<unsigned long long>(total));
    out += line;

    out += "\ntree       items  top_level  depth\n";
    for (int t = 0; t < kTreeSectionCount; ++t) {
        const std::vector<ProgItem>& items = image.items[t];
        TreeShape shape = ShapeOfTree(items);
        int top = 0, depth_max = 0;
        std::vector<int> depth(items.size(), 0);
        for (size_t i = 0; i < items.size(); ++i) {
            int32_t p = shape.parent[i];
            // One pass is enough as long as a parent stands before its children, because the
            // parent's depth must already be filled in. A negative parent marks a top-level item,
            // with depth 1; its child gets 2 and a grandchild 3.
            depth[i] = p < 0 ? 1 : depth[size_t(p)] + 1;
            depth_max = std::max(depth_max, depth[i]);
            if (p < 0) ++top;
        }
        std::snprintf(line, sizeof line, "%-9s %7zu %10d %6d\n", kSectionNames[kTreeSections[t]],
                      items.size(), top, depth_max);
        out += line;
    }

    const std::vector<ProgItem>& global = image.Tree(kSectionGlobal);
    const std::vector<ProgItem>& local = image.Tree(kSectionLocal);
    int functions = 0, local_functions = 0, lists = 0;
    // A function item in GLOBAL counts when its data block is LOCAL; function items that refer
    // elsewhere are left out.
    for (const ProgItem& it : global)
        if (it.function_id == kFidFunction && it.data_block == kSectionLocal) ++functions;
    TreeShape local_shape = ShapeOfTree(local);
    // Function items in LOCAL that refer to PROGRAM are the definitions. Those among them that
    // also have a parent are the local functions, so the third figure printed is part of the
    // second.
    for (size_t i = 0; i < local.size(); ++i)
        if (local[i].function_id == kFidFunction && local[i].data_block == kSectionProgram &&
            local_shape.parent[i] >= 0)
            ++local_functions;
    std::snprintf(line, sizeof line,
                  "\nfunctions: %d global items (main included), %zu definitions, %d local\n",
                  functions,
                  size_t(std::count_if(local.begin(), local.end(),
                                       [](const ProgItem& it) {
                                           return it.function_id == kFidFunction &&
                                                  it.data_block == kSectionProgram;
                                       })),
                  local_functions);
    out += line;
    // The table has a row for each number listed here, in this order, and a variable type that is
    // not listed goes uncounted. The names come from FindElement, with a question mark when it
    // finds nothing.
    static const int32_t kTypes[] = {43, 51, 63, 44, 48, 246, 49, 45, 46};
    out += "variables  global  local\n";
    for (int32_t type : kTypes) {
        int g = 0, l = 0;
        // A comparison adds 1 when it holds and 0 when it does not.
        for (const ProgItem& it : global) g += it.function_id == type;
        for (const ProgItem& it : local) l += it.function_id == type;
        const ElementInfo* e = FindElement(type);
        std::snprintf(line, sizeof line, "%-10s %6d %6d\n", e ? e->name : "?", g, l);
        out += line;
    }
    for (const ProgItem& it : global) lists += it.function_id == kFidList;
    int local_lists = 0;
    for (const ProgItem& it : local) local_lists += it.function_id == kFidList;
    std::snprintf(line, sizeof line, "lists: %d global, %d local\n", lists, local_lists);
    out += line;

    bool any_media = false;
    // The media sections are visited by number, so they have to stay consecutive from picture to
    // music.
    for (int32_t s = kSectionPicture; s <= kSectionMusic; ++s) {
        for (size_t r = 0; r < image.records[s].size(); ++r) {
            // The heading waits for the first record, so an image without media gets no empty
            // table.
            if (!any_media) out += "\nmedia       label            bytes  contents\n";
            any_media = true;
            const Bytes& record = image.records[s][r];
            std::snprintf(line, sizeof line, "%-11s %-14s %7zu  %s\n", MediaWord(s),
                          MediaLabel(s, r).c_str(), record.size(),
                          DescribeMediaRecord(s, record).c_str());
            out += line;
        }
    }
    return out;
}

}  // namespace wexel::tools
