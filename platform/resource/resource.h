// The program's resources (string table, dialog templates, icons, help text), carried inside the
// binary as text files from resources/ and parsed on first use.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace plat::resource {

struct EmbeddedFile {
    const char *name;
    const unsigned char *data;
    std::size_t size;
};
extern const EmbeddedFile embedded_files[];  // ends with a null name

// The text of an embedded file, by name (for example "help.txt").
std::optional<std::string_view> file(std::string_view name);

// Reads a quoted string with C-style escapes (\n, \t, \", \\) starting at s[pos] == '"';
// pos is left after the closing quote.
std::optional<std::string> parse_quoted(std::string_view s, std::size_t &pos);

// A string of the string table, or nullopt.
std::optional<std::string> string(unsigned id);

// Dialog templates (DIALOG blocks of the embedded .rc files). Places and sizes are in dialog
// units of the dialog's font unless `in_pixels` is set (templates that code builds, such as a
// message box's).
struct ControlTemplate {
    uint16_t id = 0;
    std::string class_name;
    std::string text;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0;
};
struct DialogTemplate {
    uint16_t id = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0;
    std::string caption;
    int16_t font_points = 0;  // 0: no font of its own
    std::string font_face;
    std::vector<ControlTemplate> controls;
    bool in_pixels = false;
    bool modal_box = false;  // a message box: the display is told it is modal for its owner
};
struct ParsedDialogs {
    std::vector<DialogTemplate> dialogs;
    std::vector<std::string> errors;  // "line N: what is wrong"; a dialog with an error is left out
};
ParsedDialogs parse_dialogs(std::string_view text);
// The template with that number, or nullopt when there is none.
std::optional<DialogTemplate> dialog_template(unsigned id);
// For tests: templates of their own, found before the embedded ones until cleared or until the
// session ends.
void add_test_dialogs(std::string_view text);
void clear_test_dialogs();

// Icons (.icon files): 32x32 pixel art over the 16 classic colours. The program's icons are
// loaded with its instance, the system's (IDI_HAND, IDI_EXCLAMATION) with no instance.
struct IconImage {
    int width = 0, height = 0;
    std::vector<uint32_t>
        argb;  // rows top to bottom, 0xAARRGGBB, not premultiplied; alpha 0 or 255
};
// Parses one icon file; on failure nullopt and the reason in `error`.
struct ParsedIcon {
    unsigned id = 0;
    bool system = false;
    IconImage image;
};
std::optional<ParsedIcon> parse_icon(std::string_view text, std::string *error = nullptr);
// An icon resource's pixels, without a handle: for the display's window icon (_NET_WM_ICON
// wants exactly this layout after the width and height) and for installing it as a PNG.
std::optional<IconImage> icon_image(unsigned id, bool system = false);
// The pixels behind a handle that LoadIcon gave; nullopt for 0 or an unknown handle.
std::optional<IconImage> icon_image_of(HICON icon);
// The program's own icon (the first of its icons), which the display shows for its windows.
std::optional<IconImage> program_icon();
// The icon as a cairo ARGB32 surface for drawing; owned by the icon table (never destroy it);
// null for 0 or an unknown handle.
cairo_surface_t *icon_surface(HICON icon);
// Writes an icon resource as a PNG with its transparency; false when it cannot.
bool write_icon_png(unsigned id, const std::string &path, bool system = false);

}  // namespace plat::resource
