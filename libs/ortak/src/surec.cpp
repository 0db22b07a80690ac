/*
 * Runs child processes, either waiting for one while feeding its input and capturing its output,
 * or leaving it to run in a session of its own. Both ways meet in one spawn function that sets up
 * descriptors, environment, signals and process group. The waiting way closes its copies of the
 * child's pipe ends, then alternates waitpid and poll until the child is reaped and the pipes are
 * closed; a failure in that loop kills the group if the child is not yet reaped. The other way
 * leaves the reaping to a detached thread.
 */
#include "tolva/ortak/surec.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace tolva::surec {

namespace {

using Saat = std::chrono::steady_clock;

std::string sistem_hatasi(int no) { return std::strerror(no); }

SurecHatasi hata_olustur(SurecHatasiTuru tur, std::string ayrinti = {}) {
    return SurecHatasi{tur, std::move(ayrinti)};
}

// Closes on scope exit.
struct Fd {
    // -1 means that nothing is owned.
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    // A copy would close the same number twice, the second time perhaps hitting a descriptor that
    // another thread has just opened.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { kapat(); }
    void kapat() {
        if (fd >= 0) ::close(fd);
        // Makes a second call, and the destructor after an early close, do nothing.
        fd = -1;
    }
    bool acik() const { return fd >= 0; }
};

// A pipe whose ends are close-on-exec and never 0, 1 or 2, so that the child's dup2 steps
// cannot clobber each other even when the agent runs without standard streams.
bool boru_ac(Fd& okuma, Fd& yazma, int& hata_no) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) {
        hata_no = errno;
        return false;
    }
    for (int& f : p) {
        if (f < 3) {
            // Takes the lowest free number from 3 up. With 0 and 1 closed, pipe2 may return just
            // these two, and both are moved here.
            int yeni = ::fcntl(f, F_DUPFD_CLOEXEC, 3);
            if (yeni < 0) {
                // Saved before the closes below can overwrite errno.
                hata_no = errno;
                ::close(p[0]);
                ::close(p[1]);
                return false;
            }
            ::close(f);
            f = yeni;
        }
    }
    // Ownership passes only once both ends are good. The targets must be empty, since their old
    // numbers are overwritten without a close.
    okuma.fd = p[0];
    yazma.fd = p[1];
    return true;
}

// Adds the flag to those already set instead of replacing them.
void bloklamasiz(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The child's environment: the agent's, with ek_ortam set on top.
std::vector<std::string> ortam_kur(const Istek& istek) {
    std::vector<std::string> ortam;
    for (char** e = environ; e && *e; ++e) {
        std::string_view satir(*e);
        std::string_view ad = satir.substr(0, satir.find('='));
        bool degisir = std::any_of(istek.ek_ortam.begin(), istek.ek_ortam.end(),
                                   [&](const auto& ek) { return ek.first == ad; });
        // Leaves out the names that are set below, since with two entries of one name a lookup
        // would usually find the old one.
        if (!degisir) ortam.emplace_back(satir);
    }
    for (const auto& [ad, deger] : istek.ek_ortam) ortam.push_back(ad + "=" + deger);
    return ortam;
}

// The pointers lead into `metinler`, which must stay alive and unchanged until the spawn is done.
// The closing null ends the array, as exec expects.
std::vector<char*> isaretciler(std::vector<std::string>& metinler) {
    std::vector<char*> v;
    v.reserve(metinler.size() + 1);
    for (auto& m : metinler) v.push_back(m.data());
    v.push_back(nullptr);
    return v;
}

// posix_spawn's two setup objects, released on scope exit.
struct Hazirlik {
    posix_spawn_file_actions_t eylemler;
    posix_spawnattr_t nitelikler;
    Hazirlik() {
        posix_spawn_file_actions_init(&eylemler);
        posix_spawnattr_init(&nitelikler);
    }
    ~Hazirlik() {
        posix_spawn_file_actions_destroy(&eylemler);
        posix_spawnattr_destroy(&nitelikler);
    }
    Hazirlik(const Hazirlik&) = delete;
    Hazirlik& operator=(const Hazirlik&) = delete;
};

// Spawns with the given ends for fds 0, 1 and 2 (-1: the null device, -2: inherited).
Sonuc<pid_t, SurecHatasi> dogur(const Istek& istek, int girdi_fd, int cikti_fd, int hata_fd,
                                bool yeni_oturum) {
    if (istek.program.empty()) return hata(hata_olustur(SurecHatasiTuru::baslatilamadi, "program adı boş"));
    Hazirlik h;
    const int hedefler[3] = {0, 1, 2};
    const int kaynaklar[3] = {girdi_fd, cikti_fd, hata_fd};
    // -2 matches neither branch, so the child keeps the descriptor it inherits. The dup2 copies
    // lose close-on-exec and so survive the exec.
    for (int i = 0; i < 3; ++i) {
        if (kaynaklar[i] >= 0)
            posix_spawn_file_actions_adddup2(&h.eylemler, kaynaklar[i], hedefler[i]);
        else if (kaynaklar[i] == -1)
            posix_spawn_file_actions_addopen(&h.eylemler, hedefler[i], "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // Nothing else goes to the child, whatever its close-on-exec flag: a descriptor opened by
    // another thread meanwhile (an accepted connection) is caught too.
    posix_spawn_file_actions_addclosefrom_np(&h.eylemler, 3);
    // Takes effect in the child before the exec, so a relative program path with a slash is
    // resolved from the new folder.
    if (istek.calisma_klasoru)
        posix_spawn_file_actions_addchdir_np(&h.eylemler, istek.calisma_klasoru->c_str());

    short bayraklar = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (yeni_oturum) {
        // A new session brings its own process group, so none is asked for.
        bayraklar |= POSIX_SPAWN_SETSID;
    } else {
        bayraklar |= POSIX_SPAWN_SETPGROUP;  // group of its own, so a kill reaches grandchildren
        // 0 makes the child's pid the group id, which is why `calistir` can kill by -pid.
        posix_spawnattr_setpgroup(&h.nitelikler, 0);
    }
    // The child would otherwise inherit the mask of this thread, in which `calistir` has SIGPIPE
    // blocked.
    sigset_t bos_kume;
    sigemptyset(&bos_kume);
    posix_spawnattr_setsigmask(&h.nitelikler, &bos_kume);
    sigset_t varsayilan;
    sigemptyset(&varsayilan);
    sigaddset(&varsayilan, SIGPIPE);  // an agent that ignores SIGPIPE must not pass that on
    posix_spawnattr_setsigdefault(&h.nitelikler, &varsayilan);
    posix_spawnattr_setflags(&h.nitelikler, bayraklar);

    std::vector<std::string> argv_metin;
    argv_metin.push_back(istek.program);
    argv_metin.insert(argv_metin.end(), istek.argumanlar.begin(), istek.argumanlar.end());
    auto argv = isaretciler(argv_metin);
    auto ortam_metin = ortam_kur(istek);
    auto envp = isaretciler(ortam_metin);

    pid_t pid = -1;
    // A name with a slash is used as a path; a bare one is searched for in PATH.
    int rc = istek.program.find('/') != std::string::npos
                 ? ::posix_spawn(&pid, istek.program.c_str(), &h.eylemler, &h.nitelikler, argv.data(), envp.data())
                 : ::posix_spawnp(&pid, istek.program.c_str(), &h.eylemler, &h.nitelikler, argv.data(), envp.data());
    // posix_spawn returns the error number itself and does not report it through errno.
    if (rc != 0) return hata(hata_olustur(SurecHatasiTuru::baslatilamadi, sistem_hatasi(rc)));
    return pid;
}

void bekle_bitir(pid_t pid, int& durum) {
    // Retries when a signal interrupts the wait; on other errors `durum` keeps its value.
    while (::waitpid(pid, &durum, 0) < 0 && errno == EINTR) {
    }
}

// Keeps SIGPIPE from the calling thread while it writes to the child; a SIGPIPE raised
// meanwhile is consumed before the old mask comes back.
class SigpipeKalkani {
public:
    SigpipeKalkani() {
        sigemptyset(&kume_);
        sigaddset(&kume_, SIGPIPE);
        // Blocking it for this thread is enough, as a SIGPIPE from a write goes to the writing
        // thread.
        pthread_sigmask(SIG_BLOCK, &kume_, &eski_);
    }
    ~SigpipeKalkani() {
        sigset_t bekleyen;
        // If the signal was blocked before, a pending one is left to the caller. Otherwise it is
        // taken off with a zero timeout, or it would strike as soon as the mask is restored.
        if (!sigismember(&eski_, SIGPIPE) && sigpending(&bekleyen) == 0 && sigismember(&bekleyen, SIGPIPE)) {
            timespec sifir{};
            sigtimedwait(&kume_, nullptr, &sifir);
        }
        pthread_sigmask(SIG_SETMASK, &eski_, nullptr);
    }
    SigpipeKalkani(const SigpipeKalkani&) = delete;
    SigpipeKalkani& operator=(const SigpipeKalkani&) = delete;

private:
    sigset_t kume_;
    sigset_t eski_;
};

}  // namespace

std::string SurecHatasi::metin() const {
    switch (tur) {
        case SurecHatasiTuru::baslatilamadi: return "süreç başlatılamadı: " + ayrinti;
        case SurecHatasiTuru::girdi_yazilamadi: return "süreç girdisi yazılamadı: " + ayrinti;
        case SurecHatasiTuru::beklenemedi: return "süreç beklenemedi: " + ayrinti;
        case SurecHatasiTuru::zaman_asimi: return "süreç süre sınırında bitmedi";
        case SurecHatasiTuru::cikti_siniri: return "süreç çıktısı boyut sınırını aştı";
    }
    return ayrinti;
}

// Succeeds whenever the child ran to its end, even with a nonzero exit code or a signal, which the
// result reports. An error means that starting, feeding, waiting or a limit failed, and output
// captured so far is dropped.
Sonuc<SurecSonucu, SurecHatasi> calistir(const Istek& istek) {
    Fd girdi_oku, girdi_yaz, cikti_oku, cikti_yaz, hata_oku, hata_yaz;
    int hata_no = 0;
    // Pipes opened before a failing one are closed by their Fd objects on return.
    if ((istek.girdi && !boru_ac(girdi_oku, girdi_yaz, hata_no)) ||
        (istek.cikti == Akis::yakala && !boru_ac(cikti_oku, cikti_yaz, hata_no)) ||
        (istek.hata_cikti == Akis::yakala && !boru_ac(hata_oku, hata_yaz, hata_no)))
        return hata(hata_olustur(SurecHatasiTuru::baslatilamadi, sistem_hatasi(hata_no)));

    auto hedef = [](Akis a, const Fd& yazma) { return a == Akis::yakala ? yazma.fd : a == Akis::bos ? -1 : -2; };
    SigpipeKalkani kalkan;
    auto dogan = dogur(istek, istek.girdi ? girdi_oku.fd : -1, hedef(istek.cikti, cikti_yaz),
                       hedef(istek.hata_cikti, hata_yaz), false);
    if (!dogan) return hata(std::move(dogan).hata());
    const pid_t pid = *dogan;
    // The child holds its own copies; ours would keep the pipes from ever reaching their end.
    girdi_oku.kapat();
    cikti_yaz.kapat();
    hata_yaz.kapat();

    // Set on the steady clock, so changes of the wall clock do not move the deadline.
    const auto son = Saat::now() + istek.sure_siniri;
    std::string_view girdi = istek.girdi ? std::string_view(*istek.girdi) : std::string_view{};
    std::size_t yazilan = 0;
    // Empty input is closed at once so that the child sees its end. Otherwise writes must not
    // block, or a child that stops reading while its own output pipe is full would hang both
    // sides.
    if (girdi_yaz.acik()) {
        if (girdi.empty()) girdi_yaz.kapat();
        else bloklamasiz(girdi_yaz.fd);
    }

    SurecSonucu sonuc;
    bool bitti = false;
    int durum = 0;
    // Every failure after the start ends the child's group and reaps the child.
    auto vazgec = [&](SurecHatasiTuru tur, std::string ayrinti = {}) {
        // Once reaped, the pid may already belong to another process, so it must not be signalled.
        if (!bitti) {
            // The negative pid reaches the whole group; the child alone is the fallback.
            if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
            bekle_bitir(pid, durum);
        }
        return hata_olustur(tur, std::move(ayrinti));
    };

    std::vector<char> tampon(64 * 1024);
    for (;;) {
        if (!bitti) {
            pid_t r = ::waitpid(pid, &durum, WNOHANG);
            if (r == pid) {
                bitti = true;
            } else if (r < 0 && errno != EINTR) {
                // Copied first, because the kill and the wait in `vazgec` may change errno.
                int no = errno;
                return hata(vazgec(SurecHatasiTuru::beklenemedi, sistem_hatasi(no)));
            }
        }
        // The exit alone is not enough: output may still sit in the pipes, and a grandchild
        // holding one open keeps the loop going until the deadline.
        if (bitti && !girdi_yaz.acik() && !cikti_oku.acik() && !hata_oku.acik()) break;

        const auto simdi = Saat::now();
        if (simdi >= son) return hata(vazgec(SurecHatasiTuru::zaman_asimi));
        // The end of the child does not wake poll, so `yoklama` bounds how late it is noticed.
        // Rounding up turns a rest of 0.4 ms into 1 ms, not into a busy loop with 0.
        auto bekleme = std::min(istek.yoklama, std::chrono::ceil<std::chrono::milliseconds>(son - simdi));
        int zaman_ms = static_cast<int>(std::max<std::int64_t>(1, bekleme.count()));

        pollfd fds[3];
        // Runs parallel to `fds` and leads from an index back to its owner. With all pipes closed
        // n is 0 and poll is a plain sleep.
        Fd* sahipler[3];
        nfds_t n = 0;
        if (girdi_yaz.acik()) { fds[n] = {girdi_yaz.fd, POLLOUT, 0}; sahipler[n++] = &girdi_yaz; }
        if (cikti_oku.acik()) { fds[n] = {cikti_oku.fd, POLLIN, 0}; sahipler[n++] = &cikti_oku; }
        if (hata_oku.acik()) { fds[n] = {hata_oku.fd, POLLIN, 0}; sahipler[n++] = &hata_oku; }
        int hazir = ::poll(fds, n, zaman_ms);
        if (hazir < 0) {
            if (errno == EINTR) continue;
            int no = errno;
            return hata(vazgec(SurecHatasiTuru::beklenemedi, sistem_hatasi(no)));
        }
        for (nfds_t i = 0; i < n; ++i) {
            // A hang-up or error sets bits here that were not asked for; the read or write below
            // then finds out what happened.
            if (fds[i].revents == 0) continue;
            Fd& f = *sahipler[i];
            if (&f == &girdi_yaz) {
                std::size_t parca = std::min<std::size_t>(girdi.size() - yazilan, 64 * 1024);
                ssize_t w = ::write(f.fd, girdi.data() + yazilan, parca);
                if (w > 0) {
                    yazilan += static_cast<std::size_t>(w);
                    // Closing the pipe tells the child that its input is complete.
                    if (yazilan == girdi.size()) f.kapat();
                } else if (w == 0) {
                    return hata(vazgec(SurecHatasiTuru::girdi_yazilamadi, "girdi kabul edilmedi"));
                } else if (errno != EAGAIN && errno != EINTR) {
                    // With SIGPIPE blocked, a child that closed its input early shows up here as
                    // EPIPE, and the run fails.
                    int no = errno;
                    return hata(vazgec(SurecHatasiTuru::girdi_yazilamadi, sistem_hatasi(no)));
                }
                continue;
            }
            std::string& hedef_metin = (&f == &cikti_oku) ? sonuc.cikti : sonuc.hata_cikti;
            ssize_t r = ::read(f.fd, tampon.data(), tampon.size());
            if (r > 0) {
                // Applies to each stream on its own and before the append; exactly `cikti_siniri`
                // bytes still pass.
                if (hedef_metin.size() + static_cast<std::size_t>(r) > istek.cikti_siniri)
                    return hata(vazgec(SurecHatasiTuru::cikti_siniri));
                hedef_metin.append(tampon.data(), static_cast<std::size_t>(r));
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                f.kapat();  // end of the stream; a read error keeps what was read
            }
        }
    }

    if (WIFEXITED(durum)) sonuc.cikis_kodu = WEXITSTATUS(durum);
    else if (WIFSIGNALED(durum)) sonuc.sinyal = WTERMSIG(durum);
    return sonuc;
}

// Compares the targets of the two /proc links. False also when the other link cannot be read, as
// for a process that has ended or that this user may not inspect.
bool bu_program_mi(std::int64_t pid) {
    if (pid <= 0) return false;
    std::error_code ec;
    const auto kendi = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    const auto diger = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return !ec && diger == kendi;
}

// The child gets the null device as input, and its output goes there too unless it is inherited,
// even for `yakala`. The input text and the limits of `istek` play no part.
Sonuc<pid_t, SurecHatasi> beklemeden_baslat(const Istek& istek) {
    auto hedef = [](Akis a) { return a == Akis::devral ? -2 : -1; };
    auto dogan = dogur(istek, -1, hedef(istek.cikti), hedef(istek.hata_cikti), true);
    if (!dogan) return dogan;
    const pid_t pid = *dogan;
    // Without this wait the ended child would stay a zombie as long as the program runs. The pid
    // is captured by value, as the thread outlives this call.
    std::thread([pid] {
        int durum = 0;
        bekle_bitir(pid, durum);
    }).detach();
    return pid;
}

}  // namespace tolva::surec
