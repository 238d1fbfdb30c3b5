// The headless sway of the Wayland tests: started as nobody when the tests run as root, with the
// headless backend, the pixman renderer and no input devices; ended with its process group.
#include "tests/support/sway.h"

#include <cairo.h>
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace sweet_test {

namespace {

// chown() in the constructor takes these numbers, while wrap() hands setpriv the names; both must
// mean the same user, or sway could not read its own private folder.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Starts argv as the leader of a process group of its own and returns what fork() gave, so -1 when
// there is no child. A program that cannot be executed is seen only later, as exit code 127. With
// an empty log the output goes to /dev/null.
pid_t spawn(const std::vector<std::string> &argv, const std::string &log) {
    pid_t pid = fork();
    if (pid == 0) {
        // end_group() and the timeout in client() signal -pid, which reaches the helpers only
        // because the group carries the child's pid.
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        int out = log.empty() ? null : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char *> args;
        for (auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Not exit(): the child is a copy of the test process and must not run its exit handlers
        // or flush its buffers a second time.
        _exit(127);
    }
    return pid;
}

// Asks the group to end, gives its leader about 2 s (100 rounds of 20 ms), then kills it. The
// guard matters: a pid of -1 would become kill(1), and 0 would signal the tests' own group.
void end_group(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            kill(-pid, SIGKILL);  // what it left behind (swaybg)
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Part of the socket's name is known only once sway has made it, hence the pattern. Gives the path
// as the tests see it, or "" while there is no socket.
std::string ipc_socket(const std::string &dir) {
    glob_t found{};
    std::string path;
    if (glob((dir + "/sway-ipc.*.sock").c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0)
        path = found.gl_pathv[0];
    globfree(&found);
    return path;
}

}  // namespace

// The argument list that runs argv in the compositor's clean environment, as nobody when root,
// inside the chroot when there is one.
std::vector<std::string> Sway::wrap(std::vector<std::string> env,
                                    const std::vector<std::string> &argv) const {
    // The order is fixed: mounting and chroot need root, so the user changes only after them, and
    // the environment is cleared last. Each of these programs replaces itself with the next, so
    // the pid from spawn() ends up being that of argv's program.
    std::vector<std::string> full;
    // In the script "sway-chroot" is $0 and chroot_ is $1; after the shift "$@" is everything
    // appended below. The mounts are private to the new namespace and go when its last process
    // ends.
    if (!chroot_.empty())
        full = {"unshare",
                "--mount",
                "--propagation",
                "private",
                "/bin/sh",
                "-ec",
                "root=$1; shift; mount --rbind /dev \"$root/dev\"; "
                "mount -t proc proc \"$root/proc\"; exec chroot \"$root\" \"$@\"",
                "sway-chroot",
                chroot_};
    if (getuid() == 0)
        full.insert(full.end(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    full.insert(full.end(), {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=" + inner_dir_,
                             "XDG_RUNTIME_DIR=" + inner_dir_});
    // Before argv, because env reads NAME=value words as variables until the first word without
    // "=", which it runs.
    full.insert(full.end(), env.begin(), env.end());
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

// Does not throw when a step fails: it sets error_ and returns, so callers must check ok() first.
Sway::Sway(const std::string &config, const std::string &chroot) : chroot_(chroot) {
    std::string tmpl = chroot_ + "/tmp/sweetsav-sway-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        error_ = "no temporary folder";
        return;
    }
    host_dir_ = tmpl;
    // With chroot "/srv/r", host_dir_ "/srv/r/tmp/sweetsav-sway-ab12cd" becomes
    // "/tmp/sweetsav-sway-ab12cd"; without a chroot the two are equal.
    inner_dir_ = host_dir_.substr(chroot_.size());
    std::string conf = host_dir_ + "/config";
    std::ofstream(conf) << config << "\n";
    if (getuid() == 0) {
        if (chown(host_dir_.c_str(), kNobody, kNogroup) != 0 ||
            chown(conf.c_str(), kNobody, kNogroup) != 0) {
            error_ = "cannot hand the folder to nobody";
            return;
        }
    }
    chmod(host_dir_.c_str(), 0700);
    pid_ = spawn(wrap({"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"},
                      {"sway", "-c", inner_dir_ + "/config"}),
                 host_dir_ + "/sway.log");
    // Checked only between rounds, so a command() that hangs in the last round can add its own 5
    // s.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat st;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // waitpid() has just reaped it, so the pid may be given to another process; -1 keeps
            // the destructor from signalling that one.
            pid_ = -1;
            error_ = "sway ended at its start; see its log";
            return;
        }
        // The IPC socket comes after the Wayland one, once the outputs of the configuration are
        // set up.
        if (stat(socket().c_str(), &st) == 0 && !ipc_socket(host_dir_).empty() &&
            command({"-t", "get_version"}))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // pid_ stays set, so the destructor still ends the slow sway, while error_ makes ok() false.
    error_ = "sway did not come up within 10 s";
}

Sway::~Sway() {
    // Clients go before the compositor they are connected to, and the folder goes once the
    // processes using it have been ended. The error_code form of remove_all reports a failed
    // removal without throwing out of the destructor.
    for (pid_t c : clients_) end_group(c);
    end_group(pid_);
    std::error_code ec;
    if (!host_dir_.empty()) std::filesystem::remove_all(host_dir_, ec);
}

// Waits for the program by polling every 10 ms. No value means that it could not be forked, ran
// out of time or was ended by a signal; an exit code, 127 included, is passed on as it is.
std::optional<int> Sway::client(const std::vector<std::string> &argv, int timeout_ms) {
    std::vector<std::string> env = {"WAYLAND_DISPLAY=wayland-1"};
    std::string ipc = ipc_socket(host_dir_);
    // The program runs inside the chroot, so the chroot's prefix is cut off the path.
    if (!ipc.empty()) env.push_back("SWAYSOCK=" + ipc.substr(chroot_.size()));
    pid_t pid = spawn(wrap(env, argv), "");
    if (pid <= 0) return std::nullopt;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > until) {
            // The whole group, so that nothing the program started outlives the timeout; the
            // waitpid() after it leaves no zombie.
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

bool Sway::command(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"swaymsg", "-q"};
    argv.insert(argv.end(), args.begin(), args.end());
    // An empty optional never equals 0, so a timeout or a crash counts as failure too.
    return client(argv, 5000) == 0;
}

bool Sway::add_output() { return command({"create_output"}); }

std::optional<Shot> Sway::screenshot() {
    std::string name = "/shot" + std::to_string(++shots_) + ".png";
    // grim writes by the inner path and the test reads the same file by the host path below. The
    // counter gives each shot a name of its own.
    if (client({"grim", "-t", "png", "-l", "0", inner_dir_ + name}, 5000) != 0) return std::nullopt;
    std::string path = host_dir_ + name;
    // On failure cairo returns a surface in an error state, not null, so the status is checked and
    // the surface destroyed either way.
    cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
    unlink(path.c_str());
    std::optional<Shot> shot;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        Shot out;
        out.width = cairo_image_surface_get_width(s);
        out.height = cairo_image_surface_get_height(s);
        int stride = cairo_image_surface_get_stride(s);
        const unsigned char *data = cairo_image_surface_get_data(s);
        // The surface's rows lie stride bytes apart, while px is packed with exactly width words
        // per row, as Shot::at() expects.
        out.px.resize(static_cast<size_t>(out.width) * out.height);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                out.px[static_cast<size_t>(y) * out.width + x] =
                    reinterpret_cast<const uint32_t *>(data + static_cast<size_t>(y) * stride)[x];
        shot = std::move(out);
    }
    cairo_surface_destroy(s);
    return shot;
}

bool Shot::save(const std::string &path) const {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_flush(s);
    unsigned char *data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t *>(data + static_cast<size_t>(y) * stride)[x] = at(x, y);
    // Pixels written behind cairo's back must be announced before cairo uses the surface again.
    cairo_surface_mark_dirty(s);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

bool Sway::type(const std::string &text) { return wtype({"-s", "300", text}); }

// True says only that the process was forked: a program that cannot be executed still gives true.
// The pid is kept so that the destructor ends it.
bool Sway::start_client(const std::vector<std::string> &argv, const std::string &log) {
    std::vector<std::string> env = {"WAYLAND_DISPLAY=wayland-1"};
    std::vector<std::string> line = {"stdbuf", "-oL"};
    line.insert(line.end(), argv.begin(), argv.end());
    pid_t pid = spawn(wrap(env, line), log);
    if (pid <= 0) return false;
    clients_.push_back(pid);
    return true;
}

bool Sway::wtype(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"wtype"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The time wtype spends on its -s waits counts against these 20 s.
    return client(argv, 20000) == 0;
}

}  // namespace sweet_test
