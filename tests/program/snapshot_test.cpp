// The snapshot tool as its users run it: the same picture for the same time, the screen and
// settings it is given, a numbered series, and clear refusals that leave no file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/image_check.h"
#include "tests/support/temp_config.h"

using namespace sweet_test;
namespace fs = std::filesystem;

namespace {

// What one run of the tool left behind. When the tool is ended by a signal, status stays -1 but
// the texts are still filled; when run() gives up on it, the texts stay empty too.
struct Outcome {
    int status = -1;  // the exit code, or -1 when the tool did not exit by itself
    std::string err, out;
};

// Looks the folder up in the environment on each call. With SWEETSAV_BINARY_DIR=/b the result is
// /b/tools/snapshot/sweetsav-snapshot; without the variable the path is relative to the current
// directory.
std::string tool() {
    const char *bin = std::getenv("SWEETSAV_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/tools/snapshot/sweetsav-snapshot";
}

// Reads in binary so that PNG bytes arrive unchanged. A file that cannot be opened gives an empty
// string and no error, so two missing pictures would compare equal; tests that compare contents
// need a check of size or of files() beside it.
std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives each test its own configuration and output folder, since gtest builds a new fixture object
// per test. path(), files() and run() all depend on dir_, which is set in SetUp().
class Snapshot : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so a tool that has not been built is
    // reported once per test and is never started.
    void SetUp() override {
        if (::access(tool().c_str(), X_OK) != 0)
            GTEST_FAIL() << "build sweetsav-snapshot first: " << tool();
        // A subfolder of the configuration root, so that files() lists pictures and not whatever
        // else lies in the root.
        dir_ = fs::path(config.root()) / "out";
        fs::create_directories(dir_);
    }

    // Runs the tool with the arguments, its standard output into a file of the test's (or into
    // `stdout_to`); gives up after 120 seconds.
    Outcome run(std::vector<std::string> args, const std::string &stdout_to = "") {
        // Both captures lie in the folder that files() lists, so they have to be removed again
        // before a test looks at it.
        fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
        pid_t pid = ::fork();
        if (pid == 0) {
            // The child's standard streams are redirected before execv, which keeps open
            // descriptors, so the tool writes straight into the files.
            FILE *o =
                std::freopen(stdout_to.empty() ? out.c_str() : stdout_to.c_str(), "w", stdout);
            FILE *e = std::freopen(err.c_str(), "w", stderr);
            (void)o, (void)e;
            // The pointers refer to the storage of t and args, which must stay unchanged until
            // execv, and execv needs the null at the end. If execv returns, it has failed:
            // _exit(127) then ends the child without running the exit handlers or flushing the
            // buffers it copied from the test process.
            std::vector<char *> argv;
            std::string t = tool();
            argv.push_back(t.data());
            for (auto &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(t.c_str(), argv.data());
            ::_exit(127);
        }
        Outcome r;
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // With WNOHANG, waitpid returns 0 while the child still runs, so this loop polls every 5
        // milliseconds and can watch the deadline, which a blocking wait could not. The steady
        // clock keeps the limit independent of changes to the system time.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "sweetsav-snapshot did not finish";
                return r;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // WEXITSTATUS has a meaning only after a normal exit; a tool that crashed keeps -1 and so
        // fails a check for 0 as well as one for 1 or 2.
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        r.err = slurp(err);
        // When the output went to stdout_to, stdout.txt was not created: slurp() then gives an
        // empty string, and removing the missing file is no error.
        r.out = slurp(out);
        fs::remove(out);
        fs::remove(err);
        return r;
    }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    // The files in the output folder.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // A directory iterator has no defined order. Sorting lets the tests compare against a
        // fixed list, which they must write in byte order.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempConfig config;
    fs::path dir_;
};

TEST_F(Snapshot, TheSameTimeGivesTheSamePictureAnotherTimeAnother) {
    Outcome a = run({"--time", "1000", "--size", "320x240", "--out", path("a.png")});
    Outcome b = run({"--time", "1000", "--size", "320x240", "--out", path("b.png")});
    Outcome c = run({"--time", "1001", "--size", "320x240", "--out", path("c.png")});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_EQ(c.status, 0) << c.err;
    std::string pa = slurp(path("a.png")), pb = slurp(path("b.png")), pc = slurp(path("c.png"));
    // Guards the comparisons below against empty strings, and substr(1, 3), which would throw on
    // an empty one. The three letters start at index 1 because the first byte of a PNG file is
    // 0x89.
    ASSERT_GT(pa.size(), 8u);
    EXPECT_EQ(pa.substr(1, 3), "PNG");
    EXPECT_EQ(pa, pb) << "the same calendar time seeds the same hearts";
    EXPECT_NE(pa, pc);
    cairo_surface_t *img = cairo_image_surface_create_from_png(path("a.png").c_str());
    EXPECT_EQ(cairo_image_surface_get_width(img), 320);
    EXPECT_EQ(cairo_image_surface_get_height(img), 240);
    cairo_surface_destroy(img);
    EXPECT_EQ(files(), (std::vector<std::string>{"a.png", "b.png", "c.png"}))
        << "no temporary files are left";
}

TEST_F(Snapshot, TheSayingsSitInTheirHeartsAsAt96DpiAtAnyResolution) {
    // The hearts keep their pixel size, and so do the sayings in them: the same time gives the
    // same picture at 96, 144 and 192 dots per inch.
    std::string at96;
    // The first round fills at96 and the later ones compare with it, so "96" has to stay first in
    // the list.
    for (const char *dpi : {"96", "144", "192"}) {
        SCOPED_TRACE(std::string(dpi) + " dpi");
        std::string out = path(std::string("dpi") + dpi + ".png");
        Outcome o = run(
            {"--time", "1000", "--size", "320x240", "--ticks", "60", "--dpi", dpi, "--out", out});
        ASSERT_EQ(o.status, 0) << o.err;
        std::string png = slurp(out);
        ASSERT_GT(png.size(), 8u);
        if (at96.empty())
            at96 = png;
        else
            EXPECT_TRUE(png == at96) << "the picture differs from the one at 96 dpi";
    }
}

TEST_F(Snapshot, NoTicksShowTheScreenItWasGiven) {
    struct Case {
        std::vector<std::string> background;
        uint32_t rgb;
    } cases[] = {{{}, 0x008080},
                 {{"--background", "#FF8000"}, 0xFF8000},
                 {{"--background=#00ff00"}, 0x00FF00}};
    // The first case passes no background and so pins the default colour. The others cover the
    // value as a separate argument and after an equals sign, with hex digits in either case. With
    // 0 ticks the whole 64x48 picture must still be that colour.
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--ticks", "0",     "--size",
                                         "64x48",   "--out", path("plain.png")};
        args.insert(args.end(), c.background.begin(), c.background.end());
        Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        cairo_surface_t *img = cairo_image_surface_create_from_png(path("plain.png").c_str());
        EXPECT_TRUE(every_pixel(img, rect_area(0, 0, 64, 48), is_colour(c.rgb), "plain screen"));
        cairo_surface_destroy(img);
    }
    // A picture as the screen: the saver starts on it.
    cairo_surface_t *bg = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 48);
    cairo_t *cr = cairo_create(bg);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    // Only the top left quarter, 32x24 of 64x48, is yellow. A picture that was shifted, mirrored
    // or scaled on loading would put the edge elsewhere and fail one of the two area checks below.
    cairo_set_source_rgb(cr, 1, 1, 0);
    cairo_rectangle(cr, 0, 0, 32, 24);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(bg, path("bg.png").c_str());
    cairo_surface_destroy(bg);
    Outcome r = run({"--ticks", "0", "--size", "64x48", "--background", path("bg.png"), "--out",
                     path("on-bg.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    cairo_surface_t *img = cairo_image_surface_create_from_png(path("on-bg.png").c_str());
    EXPECT_TRUE(every_pixel(img, rect_area(0, 0, 32, 24), is_colour(0xFFFF00), "yellow corner"));
    EXPECT_TRUE(
        every_pixel(img, none_of({rect_area(0, 0, 32, 24)}), is_colour(0x0000FF), "blue rest"));
    cairo_surface_destroy(img);
}

TEST_F(Snapshot, SettingsComeFromTheSaversOwnFile) {
    // A calendar time with the wipe on starts with a wipe: the centre of the screen area it
    // blackens is large; without the wipe only the hearts' letters are black.
    auto black_pixels = [&](const std::string &name) {
        cairo_surface_t *img = cairo_image_surface_create_from_png(path(name).c_str());
        int n = count_pixels(img, rect_area(0, 0, 400, 300), is_colour(0));
        cairo_surface_destroy(img);
        return n;
    };
    // Both runs use the same time, ticks and size, so DoBlackHeart is the only thing that differs
    // between the two pictures.
    config.write("[ScreenSaver.Sweetsav]\nDoBlackHeart=1\n");
    ASSERT_EQ(run({"--time", "5", "--ticks", "51", "--size", "400x300", "--out", path("wipe.png")})
                  .status,
              0);
    config.write("[ScreenSaver.Sweetsav]\nDoBlackHeart=0\n");
    ASSERT_EQ(run({"--time", "5", "--ticks", "51", "--size", "400x300", "--out", path("candy.png")})
                  .status,
              0);
    // The picture has 400 * 300 = 120000 pixels, so the limit of 10000 is one twelfth of it: the
    // wipe must blacken more than that, and the lettering must stay below it.
    EXPECT_GT(black_pixels("wipe.png"), 10000);
    EXPECT_LT(black_pixels("candy.png"), 10000);
}

TEST_F(Snapshot, EveryKthFrameBecomesANumberedFile) {
    Outcome r = run({"--ticks", "30", "--every", "10", "--size", "80x60", "--time", "3", "--out",
                     path("anim.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    // 30 ticks with a file every 10 give 30 / 10 = 3 numbered files, counted from 0001. They sort
    // before anim.png because '-' (0x2D) comes before '.' (0x2E).
    EXPECT_EQ(files(), (std::vector<std::string>{"anim-0001.png", "anim-0002.png", "anim-0003.png",
                                                 "anim.png"}));
    // The third file is taken at tick 30, which is also the last tick, hence the same bytes as the
    // final picture.
    EXPECT_EQ(slurp(path("anim-0003.png")), slurp(path("anim.png")))
        << "the last frame is the final picture";
    EXPECT_NE(slurp(path("anim-0001.png")), slurp(path("anim-0002.png")));
}

TEST_F(Snapshot, BadOptionsAreRefusedWithAClearMessageAndNoFile) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the tool runs. The file serves as a background that is no picture, and as the only name
    // files() may list afterwards.
    std::ofstream(path("notes.txt")) << "not a picture\n";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--size", "0x100"}, "--size"},
        {{"--size", "16385x10"}, "--size"},
        {{"--size", "640"}, "--size"},
        {{"--ticks", "abc"}, "--ticks"},
        {{"--ticks", "-1"}, "--ticks"},
        {{"--time", "soon"}, "--time"},
        {{"--dpi", "0"}, "--dpi"},
        {{"--every", "0"}, "--every"},
        {{"--background", "#12345"}, "--background"},
        {{"--background", path("missing.png")}, "missing.png"},
        {{"--background", path("notes.txt")}, "notes.txt"},
        {{"--ticks"}, "'--ticks' needs a value"},
        {{"stray"}, "stray"},
    };
    for (Case c : cases) {
        std::vector<std::string> args = c.args;
        // The output option goes in front so that the case "--ticks" stays the last argument and
        // really lacks its value; appended, "--out" would stand where the value belongs.
        args.insert(args.begin(), {"--out", path("never.png")});
        Outcome r = run(args);
        // Only the first line has to carry the message, as the hint about --help follows it.
        // Without any newline, find gives npos and the whole text is taken.
        std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(r.status, 0) << first;
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(first.rfind("sweetsav-snapshot: ", 0), 0u) << "got: " << first;
        EXPECT_NE(first.find(c.says), std::string::npos)
            << "expected the message to name " << c.says << ", got: " << first;
        EXPECT_NE(r.err.find("Try 'sweetsav-snapshot --help' for more information."),
                  std::string::npos)
            << first;
    }
    EXPECT_EQ(files(), std::vector<std::string>{"notes.txt"})
        << "no output file and no temporary file";

    // The option given here is valid, so the refusal can only come from the missing output name.
    Outcome missing_out = run({"--ticks", "1"});
    EXPECT_NE(missing_out.status, 0);
    EXPECT_NE(missing_out.err.find("--out"), std::string::npos) << missing_out.err;

    Outcome unwritable = run({"--out", path("no/such/folder/x.png")});
    EXPECT_NE(unwritable.status, 0);
    EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
    EXPECT_EQ(files(), std::vector<std::string>{"notes.txt"});
}

// "--out -" is standard output: the same bytes a file would get, and no file; a write that fails
// says why, as the system gives the reason.
TEST_F(Snapshot, OutDashWritesThePictureToStandardOutputAndAFailedWriteSaysWhy) {
    std::vector<std::string> picture = {"--time", "1000", "--size", "320x240", "--ticks", "40"};
    // Appends to a copy, so each run starts from the same picture options and the outputs can be
    // compared byte for byte.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = picture;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    Outcome file = run(with({"--out", path("a.png")}));
    ASSERT_EQ(file.status, 0) << file.err;
    Outcome piped = run(with({"--out", "-"}));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    ASSERT_GT(piped.out.size(), 8u);
    EXPECT_EQ(piped.out.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Compared inside EXPECT_TRUE so that a failure prints the message and not two binary
    // pictures.
    EXPECT_TRUE(piped.out == slurp(path("a.png"))) << "standard output got other bytes than a file";
    EXPECT_EQ(files(), std::vector<std::string>{"a.png"}) << "no file named '-', no temporary file";

    // On Linux every write to /dev/full fails with ENOSPC, which gives a full disk without filling
    // one. The whole error text is compared, so nothing may follow the reason, not even the hint
    // about --help.
    Outcome full = run(with({"--out", "-"}), "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, std::string("sweetsav-snapshot: cannot write to standard output: ") +
                            std::strerror(ENOSPC) + "\n");

    // A numbered series is named after the output file, which standard output has not.
    Outcome series = run(with({"--out", "-", "--every", "10"}));
    // A refused combination of options exits with 2, where the failed write above exits with 1.
    // The empty output shows that the refusal comes before any picture byte is written.
    EXPECT_EQ(series.status, 2);
    EXPECT_NE(series.err.find("--every"), std::string::npos) << series.err;
    EXPECT_EQ(series.out, "");
    EXPECT_EQ(files(), std::vector<std::string>{"a.png"});
}

// Uses lstat so that a link is reported as a link and not as what it points to; only its direct
// target is named, so a link to a link shows the middle one. A regular file must hold at least one
// byte, because substr(1, 3) throws on an empty string. For "old\n" it gives "ld\n", hence "file".
std::string kind_of(const fs::path &p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return "missing";
    if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(p).string();
    if (S_ISREG(st.st_mode)) return slurp(p).substr(1, 3) == "PNG" ? "png" : "file";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISCHR(st.st_mode)) return "device";
    return "other";
}

// --out writes regular files only: a new one, a file replaced, or the file a symbolic link
// names, with the link kept. A device, a named pipe or a folder is refused in one line and
// left as it was, and so is a link to one.
TEST_F(Snapshot, TheOutputIsARegularFileAndNothingElseIsReplaced) {
    struct Case {
        const char *what;
        std::function<bool(const fs::path &out, const fs::path &aside)> make;  // false: skip
        std::string out_after, aside_after;  // kind_of the --out path and of the file aside
        bool written;
    };
    auto mkfifo_at = [](const fs::path &p) { return ::mkfifo(p.c_str(), 0600) == 0; };
    // A device node of its own, as /dev/null is (1, 3): root can make one, others skip.
    auto mknod_at = [](const fs::path &p) {
        return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    };
    // The link targets are relative names, which the system resolves from the folder of the link
    // itself, so "aside.png" means the file beside out.png whatever the current directory is.
    const Case cases[] = {
        {"nothing there", [](auto &, auto &) { return true; }, "png", "missing", true},
        {"a regular file", [](auto &out, auto &) { return !!(std::ofstream(out) << "old\n"); },
         "png", "missing", true},
        {"a link to a file",
         [](auto &out, auto &aside) {
             std::ofstream(aside) << "old\n";
             return ::symlink("aside.png", out.c_str()) == 0;
         },
         "link to aside.png", "png", true},
        {"a link to nothing yet",
         [](auto &out, auto &) { return ::symlink("aside.png", out.c_str()) == 0; },
         "link to aside.png", "png", true},
        {"a link to a link to a file",
         [](auto &out, auto &aside) {
             std::ofstream(aside) << "old\n";
             return ::symlink("aside.png", (aside.string() + ".link").c_str()) == 0 &&
                    ::symlink("aside.png.link", out.c_str()) == 0;
         },
         "link to aside.png.link", "png", true},
        {"a named pipe", [&](auto &out, auto &) { return mkfifo_at(out); }, "fifo", "missing",
         false},
        {"a link to a named pipe",
         [&](auto &out, auto &aside) {
             return mkfifo_at(aside) && ::symlink("aside.png", out.c_str()) == 0;
         },
         "link to aside.png", "fifo", false},
        {"a folder", [](auto &out, auto &) { return fs::create_directory(out); }, "folder",
         "missing", false},
        {"a device", [&](auto &out, auto &) { return mknod_at(out); }, "device", "missing", false},
        {"a link to a device",
         [&](auto &out, auto &aside) {
             return mknod_at(aside) && ::symlink("aside.png", out.c_str()) == 0;
         },
         "link to aside.png", "device", false},
    };
    for (const Case &c : cases) {
        fs::path case_dir = dir_ / "kinds";
        // Each case starts in an empty folder, so neither path exists until make() creates it and
        // the count of entries below belongs to this case alone.
        fs::remove_all(case_dir);
        fs::create_directory(case_dir);
        fs::path out = case_dir / "out.png", aside = case_dir / "aside.png";
        if (!c.make(out, aside)) {
            std::printf("skipped: %s cannot be made here (%s)\n", c.what, std::strerror(errno));
            continue;
        }
        // Opening a named pipe for writing normally waits for a reader, and there is none here, so
        // a tool that opened it that way would hang until run() kills it and the status would be
        // -1.
        Outcome r = run({"--ticks", "2", "--size", "40x30", "--time", "1", "--out", out});
        EXPECT_EQ(kind_of(out), c.out_after) << c.what;
        EXPECT_EQ(kind_of(aside), c.aside_after) << c.what;
        if (c.written) {
            EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        } else {
            EXPECT_EQ(r.status, 1) << c.what;
            // Exactly one newline means a message of one line, without the hint that follows a bad
            // option.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
            EXPECT_NE(r.err.find("not a regular file"), std::string::npos)
                << c.what << ": " << r.err;
        }
        size_t entries = 0;
        for (auto it = fs::directory_iterator(case_dir); it != fs::directory_iterator(); ++it)
            ++entries;
        // Each comparison counts as 0 or 1. A new file gives 1 + 0 + 0 = 1 entry; the link to a
        // link gives 1 + 1 + 1 = 3, the last for aside.png.link, which neither path covers. One
        // entry more is a leftover.
        size_t expected = (c.out_after != "missing") + (c.aside_after != "missing") +
                          (std::string(c.what) == "a link to a link to a file");
        EXPECT_EQ(entries, expected) << c.what << ": a temporary file was left";
    }
    fs::remove_all(dir_ / "kinds");
}

// A file that is replaced keeps its mode: a picture kept private stays private.
TEST_F(Snapshot, AReplacedFileKeepsItsMode) {
    for (mode_t mode : {0600u, 0640u, 0644u}) {
        // From the second round on this truncates the picture of the round before, which keeps the
        // old mode; the chmod that follows sets the mode exactly, whatever the umask.
        std::ofstream(path("kept.png")) << "old\n";
        ::chmod(path("kept.png").c_str(), mode);
        ASSERT_EQ(run({"--ticks", "1", "--size", "20x20", "--out", path("kept.png")}).status, 0);
        struct stat st;
        ASSERT_EQ(::stat(path("kept.png").c_str(), &st), 0);
        // st_mode also holds the file type, so a regular file of mode 0640 reads 0100640; the mask
        // leaves the permission bits and the three special bits.
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    }
}

TEST_F(Snapshot, HelpSaysHowToUseIt) {
    Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    // The help is looked for in standard output, where requested text belongs, while the refusals
    // above are read from standard error.
    for (const char *opt :
         {"--size", "--ticks", "--time", "--background", "--dpi", "--out", "--every"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

}  // namespace
