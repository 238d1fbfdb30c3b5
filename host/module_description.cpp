// The module description, "SCRNSAVE :Sweetfall Hearts", carried in an ELF note of its own so that
// a desktop tool can tell the file is a screen saver and read its name without running it.
#include <cstdint>

namespace {

constexpr char kOwner[] = "sweetsav";
constexpr char kDescription[] = "SCRNSAVE :Sweetfall Hearts";
// A type of our own: tools read 1 and 2 as the generic version and arch notes, and its bytes
// are no letters, so a string dump of the section shows only the owner and the description.
constexpr std::uint32_t kNoteTypeModuleDescription = 0x1001;

constexpr std::uint32_t padded(std::uint32_t n) { return (n + 3) & ~3u; }

// The layout every ELF reader expects of a note: name and description each padded to 4 bytes.
struct ModuleNote {
    std::uint32_t namesz;
    std::uint32_t descsz;
    std::uint32_t type;
    char name[padded(sizeof kOwner)];
    char desc[padded(sizeof kDescription)];
};
static_assert(sizeof(ModuleNote) == 12 + padded(sizeof kOwner) + padded(sizeof kDescription));

constexpr ModuleNote make_note() {
    ModuleNote note{sizeof kOwner, sizeof kDescription, kNoteTypeModuleDescription, {}, {}};
    for (std::uint32_t i = 0; i < sizeof kOwner; ++i) note.name[i] = kOwner[i];
    for (std::uint32_t i = 0; i < sizeof kDescription; ++i) note.desc[i] = kDescription[i];
    return note;
}

// Nothing refers to the note, so "used" keeps the compiler from dropping it and "retain" keeps
// the linker from collecting its section.
[[gnu::section(".note.sweetsav"), gnu::used, gnu::retain,
  gnu::aligned(4)]] constinit const ModuleNote module_note = make_note();

}  // namespace
