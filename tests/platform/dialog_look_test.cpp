// How the four dialogs look: every control inside its dialog, none overlapping another, every
// text fitting its control; and the frame and caption the program draws itself.
#include <gtest/gtest.h>

#include "platform/controls/controls.h"
#include "platform/controls/paint.h"
#include "platform/core/window_internal.h"
#include "platform/dialog/dialog_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/resource/resource.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/program_fixture.h"

namespace {

using namespace sweet_test;
namespace paint = plat::controls::paint;
using plat::controls::Kind;

// open() runs a check between two fixed points: after the icon is set, since that can change the
// control's size, and before end(), since the check reads windows that go away with the dialog.
class DialogLook : public DialogTest {
  public:
    // Opens a template as the program shows it (its icons set) and runs check on it.
    void open(uint16_t id, const std::function<void()> &check) {
        run(id, 0,
            {[&] {
                 // The id alone does not tell: in 2003 the control 108 is a check box, so the kind
                 // is asked before an icon is sent to it.
                 if (HWND icon = item(108); icon && plat::controls::kind_of(icon) == Kind::Icon)
                     SendMessage(icon, STM_SETICON, LoadIcon(0, IDI_EXCLAMATION), 0);
             },
             [&] {
                 check();
                 end();
             }});
    }
};

RECT rect_in_dialog(HWND control) {
    // The window's own rect is relative to the dialog's client area, so it can be compared with
    // GetClientRect; GetWindowRect would give screen coordinates.
    plat::Window *w = plat::find_window(control);
    return w->rect;
}

bool overlap(const RECT &a, const RECT &b) {
    // Right and bottom edges are exclusive, so controls that merely touch do not overlap: a right
    // edge of 10 against a left edge of 10 fails the test 10 < 10.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const RECT &inner, const RECT &outer) {
    // Shared edges count as inside, so a control may reach exactly to the border of its dialog or
    // group box.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

TEST_F(DialogLook, NoControlOverlapsAnotherOrLeavesItsDialog) {
    for (uint16_t id : {2000, 2001, 2002, 2003}) {
        open(id, [&] {
            RECT client;
            GetClientRect(dlg(), &client);
            const auto &kids = plat::find_window(dlg())->children;
            for (std::size_t i = 0; i < kids.size(); ++i) {
                RECT a = rect_in_dialog(kids[i]);
                // A label may reach past the edge (the prompt's does, by one unit): its text wraps
                // at the edge instead, which the next test checks.
                if (plat::controls::kind_of(kids[i]) != Kind::Static) {
                    EXPECT_TRUE(inside(a, client))
                        << id << ": control " << i + 1 << " leaves the dialog";
                }
                // Starting at i + 1 takes each pair once. Either of the two may be the group box,
                // so both ways round are tried below; a control that merely crosses a group box's
                // edge is not framed and still fails.
                for (std::size_t j = i + 1; j < kids.size(); ++j) {
                    RECT b = rect_in_dialog(kids[j]);
                    // A group box frames the controls inside it.
                    bool framed =
                        (plat::controls::kind_of(kids[i]) == Kind::GroupBox && inside(b, a)) ||
                        (plat::controls::kind_of(kids[j]) == Kind::GroupBox && inside(a, b));
                    if (!framed) {
                        EXPECT_FALSE(overlap(a, b))
                            << id << ": controls " << i + 1 << " and " << j + 1;
                    }
                }
            }
        });
    }
}

TEST_F(DialogLook, EveryTextFitsItsControl) {
    for (uint16_t id : {2000, 2001, 2002, 2003}) {
        open(id, [&] {
            // Texts are measured in the dialog's own font, the one its controls are laid out for,
            // so this has to happen while the dialog is open.
            paint::MeasureDc dc(plat::dialog::state_of(dlg())->font);
            int lh = paint::line_height(dc.get());
            for (HWND h : plat::find_window(dlg())->children) {
                plat::Window *w = plat::find_window(h);
                int W = w->rect.right - w->rect.left, H = w->rect.bottom - w->rect.top;
                // The width is taken from the parsed label and not from the raw text, where the &
                // of a mnemonic would count as a letter.
                plat::controls::Label label = plat::controls::parse_label(w->text);
                int tw = paint::text_width(dc.get(), label.text);
                std::string where = std::to_string(id) + " '" + w->text + "'";
                switch (plat::controls::kind_of(h)) {
                case Kind::Static: {
                    RECT client;
                    GetClientRect(dlg(), &client);
                    // A label may be cut by the dialog's edge, so it wraps at the nearer of the
                    // two limits: one 40 wide at 90 in a client area 120 wide has 30 pixels for
                    // its lines.
                    int visible = std::min<int>(W, client.right - w->rect.left);
                    auto lines = paint::wrap(dc.get(), label, visible);
                    EXPECT_LE(static_cast<int>(lines.size()) * lh, H)
                        << where << ": lines cut off below";
                    // Wrapping does not by itself prove a fit: a single word wider than the space
                    // would still stick out, so each line is measured again.
                    for (const auto &l : lines)
                        EXPECT_LE(paint::text_width(dc.get(), l.text), visible) << where;
                    break;
                }
                case Kind::PushButton:
                case Kind::DefPushButton:
                    EXPECT_LE(tw + 8, W) << where;
                    EXPECT_LE(lh + 4, H) << where;
                    break;
                case Kind::AutoCheckBox:
                case Kind::CheckBox:
                    // The 13 is the side of the check box's square at 96 dots per inch; the rest
                    // is space around the text. A text 60 wide therefore needs a control of at
                    // least 79.
                    EXPECT_LE(13 + 4 + tw + 2, W) << where;
                    EXPECT_LE(lh, H) << where;
                    break;
                case Kind::GroupBox:
                    EXPECT_LE(8 + tw + 2, W) << where;
                    break;
                case Kind::Edit:
                    EXPECT_LE(lh + 4, H) << where << ": a line of text fits the field";
                    break;
                default:
                    break;
                }
            }
        });
    }
}

TEST_F(DialogLook, TheProgramDrawsAClassicFrameAndCaption) {
    uint32_t caption_active = 0, caption_inactive = 0, face = 0, outer_bottom = 0;
    int white_in_caption = 0;
    run(2000, 0,
        {[&] {
             HWND d = dlg();
             RECT r;
             GetWindowRect(d, &r);
             plat::dialog::FrameMetrics m = plat::dialog::frame_metrics();
             // composite() hands over a surface that the caller must destroy, so the pixels are
             // read into the outer variables first and checked after the run.
             cairo_surface_t *img = screen().composite();
             caption_active = pixel(img, r.right - m.border - 3, r.top + m.border + 2);
             // The scan starts one caption height in from the border, past the square system box,
             // whose own white would otherwise count as title text.
             for (int x = r.left + m.border + m.caption; x < r.right - m.border; ++x)
                 for (int y = r.top + m.border; y < r.top + m.border + m.caption - 1; ++y)
                     if (pixel(img, x, y) == 0xFFFFFF) ++white_in_caption;
             // One pixel in from the frame at the bottom left, where the dialog's bare face shows;
             // the next reading is on the outermost row of the frame.
             face = pixel(img, r.left + m.border + 1, r.bottom - m.border - 1);
             outer_bottom = pixel(img, (r.left + r.right) / 2, r.bottom - 1);
             cairo_surface_destroy(img);
             // A second window takes the activation; the caption shows it.
             CreateWindowEx(0, kRecordingClass, "", WS_POPUP | WS_VISIBLE, 700, 500, 50, 50, 0, 0,
                            1, 0);
         },
         [&] {
             // This is a step of its own so that the dialog can repaint its caption after losing
             // the activation.
             RECT r;
             GetWindowRect(dlg(), &r);
             cairo_surface_t *img = screen().composite();
             // The same spot as before, written out for a border of 4: 4 + 3 from the right and 4
             // + 2 from the top.
             caption_inactive = pixel(img, r.right - 7, r.top + 6);
             cairo_surface_destroy(img);
             end();
         }});
    EXPECT_EQ(caption_active, 0x000080u) << "dark blue while active";
    EXPECT_EQ(caption_inactive, 0x808080u) << "grey when not";
    EXPECT_GT(white_in_caption, 30) << "the title in white";
    EXPECT_EQ(face, 0xC0C0C0u);
    EXPECT_EQ(outer_bottom, 0x000000u);
}

TEST_F(DialogLook, TheMnemonicIsUnderlinedAndNothingElse) {
    // "&Old Password:": on the row just below the letters' baseline, black lies under the "O" only.
    int under_o = 0, elsewhere = 0;
    // No letter of "Old Password:" reaches below the baseline, so black pixels on the row examined
    // can come from the underline alone.
    run(2000, 0, {[&] {
            HWND label = item(100);
            RECT r;
            GetWindowRect(label, &r);
            paint::MeasureDc dc(plat::dialog::state_of(dlg())->font);
            int o = paint::text_width(dc.get(), "O"),
                all = paint::text_width(dc.get(), "Old Password:");
            // The ascent is the distance from the top of the line to the baseline; with an ascent
            // of 11 the row read is 12 below the label's top.
            int row = r.top +
                      plat::gdi::selected_face(*plat::gdi::find<plat::gdi::Dc>(dc.get())).ascent +
                      1;
            cairo_surface_t *img = screen().composite();
            // The row is split at the width of "O": black left of it counts as the underline, and
            // black from there to the end of the text is an error.
            for (int x = r.left; x < r.left + all; ++x)
                if (pixel(img, x, row) == 0x000000) (x < r.left + o ? under_o : elsewhere)++;
            cairo_surface_destroy(img);
            end();
        }});
    EXPECT_GE(under_o, 5);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(DialogLook, AResizedDialogGetsItsFrameDrawnAgainAtItsNewEdges) {
    uint32_t bottom_right = 0, old_corner = 0;
    run(2000, 0,
        {[&] {
             RECT r;
             GetWindowRect(dlg(), &r);
             // The top left corner stays and the size grows by 40 and 30, so the old right and
             // bottom edges end up inside the new window.
             MoveWindow(dlg(), r.left, r.top, static_cast<int16_t>(r.right - r.left + 40),
                        static_cast<int16_t>(r.bottom - r.top + 30), TRUE);
         },
         [&] {
             RECT r;
             GetWindowRect(dlg(), &r);
             cairo_surface_t *img = screen().composite();
             bottom_right = pixel(img, r.right - 2, r.bottom - 2);
             // This was the outermost corner pixel of the old frame: with an old right edge of 300
             // the new one is 340, and 340 - 41 is 299, the last column before the resize. A frame
             // left undrawn-over would show here.
             old_corner = pixel(img, r.right - 41, r.bottom - 31);
             cairo_surface_destroy(img);
             end();
         }});
    EXPECT_EQ(bottom_right, 0x808080u) << "the frame's shadow at the new corner";
    EXPECT_EQ(old_corner, 0xC0C0C0u) << "the old corner is inside the face now";
}

}  // namespace
