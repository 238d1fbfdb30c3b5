// Internal to platform/controls: the classic grey 3-D look, drawn through the drawing layer:
// colours, bevels, the dotted focus mark, and labels wrapped in their box with the mnemonic underlined.
#pragma once
#include "platform/layer.h"
#if defined(SWEET_LAYER) && SWEET_LAYER < SWEET_LAYER_CONTROLS
#error "a lower layer of the stand-in includes the controls"
#endif
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/palette.h"

namespace plat::controls::paint {

// The classic look's colours by their use, for the controls and the dialog manager's frames alike.
constexpr COLORREF kFace = palette::kSilver, kShadow = palette::kGrey, kHighlight = palette::kWhite,
                   kBlack = palette::kBlack, kWindow = palette::kWhite, kGrayText = palette::kGrey,
                   kSelection = palette::kNavy, kSelectionText = palette::kWhite,
                   kActiveCaption = palette::kNavy, kInactiveCaption = palette::kGrey;

// Sizes of the look grow with the dialog font's resolution: px() turns a size at 96 dots per
// inch into pixels, and line() is the width of a line of a frame (1 up to 191 dpi, 2 at 192).
// At 96 dpi both are exactly the sizes they name.
int px(int size_at_96);
int line();

void fill(HDC dc, int l, int t, int r, int b, COLORREF c);
// One ring of a bevel, line() wide: top and left in one colour, bottom and right in the other.
void ring(HDC dc, int l, int t, int r, int b, COLORREF top_left, COLORREF bottom_right);
// The dotted rectangle that marks the focus: every other pixel of its outline.
void focus_rect(HDC dc, int l, int t, int r, int b);
// An icon, scaled to px() of its size.
void draw_icon(HDC dc, int x, int y, HICON icon);

// The dialog font of the time (a bold face) at a size in points; reports its average character
// width and its cell height, the units of dialog templates.
HFONT dialog_font(int16_t points, const std::string &face, int &char_width, int &char_height);

// The font a control writes with: the one WM_SETFONT gave it (its dialog's), or one of its own
// for as long as this lives.
class ControlFont {
  public:
    explicit ControlFont(HWND control);
    ~ControlFont();
    ControlFont(const ControlFont &) = delete;
    ControlFont &operator=(const ControlFont &) = delete;
    HFONT get() const { return font_; }

  private:
    HFONT font_ = 0;
    bool owned_ = false;
};

// A DC for measuring text in a font, outside painting.
class MeasureDc {
  public:
    explicit MeasureDc(HFONT font);
    ~MeasureDc();
    MeasureDc(const MeasureDc &) = delete;
    MeasureDc &operator=(const MeasureDc &) = delete;
    HDC get() const { return dc_; }

  private:
    HDC dc_ = 0;
    HGDIOBJ old_ = 0;
};

int text_width(HDC dc, std::string_view s);
int line_height(HDC dc);

struct Line {
    std::string text;
    std::size_t underline = std::string::npos;  // index into text
};
// Breaks a label into lines no wider than `width`: at line feeds, else after the last blank that
// fits, else (a word wider than the box) between characters.
std::vector<Line> wrap(HDC dc, const Label &label, int width);
// Writes a line with its top-left at (x, y), clipped to clip, underlining the mnemonic.
void draw_line(HDC dc, int x, int y, const Line &line, COLORREF colour, const RECT &clip);

}  // namespace plat::controls::paint
