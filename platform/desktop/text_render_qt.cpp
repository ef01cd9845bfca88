#include "platform/desktop/text_render_qt.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text_render.h"
#include "startup/base/asan.h"

#if defined(WEXEL_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The four stock fonts, written down once: the face each stands for and its weight. Their
// cell heights come with the request (13, 10, 16 and 15 pixels).
struct StockChoice {
    StockFont stock;
    const char* face;
    int weight;
};
constexpr StockChoice kStockFonts[] = {
    {StockFont::kAnsiVar, "Arial", 400},            // the proportional dialog font
    {StockFont::kAnsiFixed, "Courier New", 400},    // the small fixed-pitch font
    {StockFont::kSystem, "Arial", 700},             // the bold system font
    {StockFont::kSystemFixed, "Courier New", 700},  // the heavy fixed-pitch system font
};

// Cell height of a font whose requested height is 0 (the face's default size).
constexpr int kDefaultCellPixels = 16;
// Lines whose origin lies farther than this outside the image are not laid out.
constexpr double kFarOriginPixels = double(1 << 24);

struct ResolvedFace {
    std::string face;
    std::string family;
};
ResolvedFace Resolved[8];
int ResolvedCount = 0;

std::string FontconfigFamily(const char* face) {
    std::string family = face;
#if defined(WEXEL_ASAN)
    // Reading fontconfig's configuration keeps a block that nothing frees (the library's own
    // leak); the leak checker is told not to count what the first initialisation allocates.
    __lsan_disable();
#endif
    bool ready = FcInit();
#if defined(WEXEL_ASAN)
    __lsan_enable();
#endif
    if (!ready) return family;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return family;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr) {
            family = reinterpret_cast<const char*>(name);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

// A Qt application object to render with: the one that exists (the window's), or a
// QGuiApplication on the offscreen platform made at the first text and kept to the end.
bool EnsureGuiApplication() {
    if (QCoreApplication::instance() != nullptr) return qGuiApp != nullptr;
    // Qt wants a private runtime folder and warns without one; give it the one it would
    // choose itself.
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/runtime-" +
                          std::to_string(getuid());
        if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST)
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 0);
    }
    static int argc = 3;
    static char arg0[] = "wexel";
    static char arg1[] = "-platform";
    static char arg2[] = "offscreen";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    return application != nullptr;
}

// The font for a cell height: Qt sizes fonts by the em, the system by ascent plus descent.
QFont MakeFont(const TextFont& request, int* cell_pixels) {
    const char* face = request.face != nullptr ? request.face : "Arial";
    int weight = request.weight;
    for (const StockChoice& stock : kStockFonts) {
        if (stock.stock == request.stock) face = stock.face, weight = stock.weight;
    }
    int cell = request.height_pixels > 0 ? request.height_pixels : kDefaultCellPixels;
    QFont font(QString::fromUtf8(ResolvedFontFamily(face)));
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    font.setKerning(false);
    // Hinted outlines, as the system's rasteriser draws them, whatever the desktop prefers.
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(request.italic);
    font.setUnderline(request.underline);
    font.setStrikeOut(request.strikeout);
    font.setPixelSize(cell);
    QFontMetricsF probe(font);
    double extent = probe.ascent() + probe.descent();
    if (extent > 0) font.setPixelSize(std::max(1, int(std::lround(cell * cell / extent))));
    if (request.char_width_pixels > 0) {
        double natural = QFontMetricsF(font).averageCharWidth();
        if (natural > 0) {
            int stretch = int(std::lround(100.0 * request.char_width_pixels / natural));
            font.setStretch(std::clamp(stretch, 1, 4000));
        }
    }
    *cell_pixels = cell;
    return font;
}

bool RenderWithQt(const TextRenderJob& job) {
    if (job.width_pixels <= 0 || job.height_pixels <= 0) return false;
    if (!EnsureGuiApplication()) return false;
    QImage image(job.width_pixels, job.height_pixels, QImage::Format_Mono);
    if (image.isNull()) return false;
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    int cell = 0;
    QFont font = MakeFont(job.font, &cell);
    {
        QPainter painter;
        if (!painter.begin(&image)) return false;
        painter.setFont(font);
        painter.setPen(QColor(0, 0, 0));
        QFontMetricsF metrics(font);
        double ascent = metrics.ascent();
        double angle = -job.font.escapement_tenths / 10.0;
        double w = job.width_pixels, h = job.height_pixels;
        for (int32_t i = 0; i < job.line_count; ++i) {
            double ox = double(job.origin_x);
            double oy = double(job.origin_y) + double(i) * double(job.line_step_pixels);
            if (ox < -kFarOriginPixels || ox > w + kFarOriginPixels || oy < -kFarOriginPixels ||
                oy > h + kFarOriginPixels) {
                continue;
            }
            const TextLine& line = job.lines[i];
            if (line.count == 0) continue;
            if (job.font.escapement_tenths == 0 && (oy >= h || oy + 2.0 * cell < 0 || ox >= w)) {
                continue;  // a level line below, above or right of the image
            }
            QString text = QString::fromUtf16(line.units, line.count);
            painter.save();
            painter.translate(ox, oy);
            if (angle != 0) painter.rotate(angle);
            // Each line is drawn on its own white cell, as the system's text output draws it
            // on an opaque background: where a later line's cell meets an earlier line (a
            // line step of 0, turned lines), it covers what that line drew.
            painter.fillRect(QRectF(0, 0, metrics.horizontalAdvance(text), cell),
                             QColor(255, 255, 255));
            painter.drawText(QPointF(0, ascent), text);
            painter.restore();
        }
        painter.end();
    }
    // The image's rows run downward and its 1 bits are ink; the mask's rows run upward and
    // its 0 bits are ink.
    int32_t bytes = std::min<int32_t>(job.stride_bytes, int32_t(image.bytesPerLine()));
    for (int32_t y = 0; y < job.height_pixels; ++y) {
        const uchar* src = image.constScanLine(job.height_pixels - 1 - y);
        uint8_t* dst = job.mask + int64_t(y) * job.stride_bytes;
        for (int32_t b = 0; b < bytes; ++b) dst[b] &= uint8_t(~src[b]);
    }
    return true;
}

const TextRenderer kQtTextRenderer = {"qt", RenderWithQt};

}  // namespace

const char* ResolvedFontFamily(const char* face) {
    for (int i = 0; i < ResolvedCount; ++i) {
        if (Resolved[i].face == face) return Resolved[i].family.c_str();
    }
    std::string family = FontconfigFamily(face);
    if (ResolvedCount == int(sizeof Resolved / sizeof Resolved[0])) ResolvedCount = 0;
    Resolved[ResolvedCount] = {face, family};
    return Resolved[ResolvedCount++].family.c_str();
}

void InstallQtTextRenderer() {
    SetTextRenderer(&kQtTextRenderer);
}

const TextRenderer* QtTextRenderer() {
    return &kQtTextRenderer;
}
