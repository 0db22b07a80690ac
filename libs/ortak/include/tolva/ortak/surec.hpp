#pragma once
// The agent's one way to run a child process: posix_spawn with an argument vector (never a
// shell), optional input bytes written while standard output and standard error are drained
// through poll, a bounded wait that kills the child's whole process group on time-out, and a
// cap on captured output. Everything here blocks the calling thread; run it on the blocking
// pool, never on an asynchronous worker.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tolva/ortak/sonuc.hpp"

namespace tolva::surec {

// Where a child's standard output or standard error goes.
enum class Akis {
    yakala,  // a pipe the caller drains; the bytes come back in the result
    bos,     // the null device
    devral,  // the agent's own stream
};

struct Istek {
    // A path, or a bare name looked up in the agent's PATH.
    std::string program;
    // argv[1..], passed as they are.
    std::vector<std::string> argumanlar;
    // Bytes for standard input, which is closed once they are written; none: the null device.
    std::optional<std::string> girdi;
    Akis cikti = Akis::yakala;
    Akis hata_cikti = Akis::yakala;
    // Variables set for the child on top of the agent's environment (same name: replaced).
    std::vector<std::pair<std::string, std::string>> ek_ortam;
    // Working folder of the child; none: the agent's.
    std::optional<std::filesystem::path> calisma_klasoru;
    // The whole run, input included, ends within this time or the child is killed.
    std::chrono::milliseconds sure_siniri{30000};
    // How often the child is asked whether it has ended while no output arrives.
    std::chrono::milliseconds yoklama{25};
    // Most bytes kept of each captured stream; more kills the child.
    std::size_t cikti_siniri = std::size_t{16} << 20;
};

struct SurecSonucu {
    std::optional<int> cikis_kodu;  // none when the child ended by a signal
    int sinyal = 0;                 // the signal that ended it, else 0
    std::string cikti;              // captured standard output
    std::string hata_cikti;         // captured standard error
};

enum class SurecHatasiTuru {
    baslatilamadi,     // pipes, the null device or the spawn itself failed
    girdi_yazilamadi,  // the child stopped taking its input
    beklenemedi,       // asking whether the child ended failed
    zaman_asimi,       // the run did not end within sure_siniri
    cikti_siniri,      // a captured stream went over cikti_siniri
};

struct SurecHatasi {
    SurecHatasiTuru tur;
    std::string ayrinti;  // the system's error text where there is one
    std::string metin() const;
    friend bool operator==(const SurecHatasi&, const SurecHatasi&) = default;
};

// A child gets only its three standard streams: every other descriptor of the agent (the
// listening socket, store files, pipes of other children) is closed in it before it starts.
//
// Runs the child to its end. The child is in a process group of its own; on every failure
// after the start that group is killed and the child reaped before this returns, so no
// zombie and no runaway grandchild is left behind. SIGPIPE from writing to a child that
// closed its input is kept from the calling thread.
Sonuc<SurecSonucu, SurecHatasi> calistir(const Istek& istek);

// Whether process `pid` runs the same program file as this process (Linux: /proc/{pid}/exe).
// False for a process that has ended, a zombie, and one that cannot be inspected (another
// user's).
bool bu_program_mi(std::int64_t pid);

// Starts a child that outlives the call (the update installer): standard input is the null
// device, a stream asked to be captured goes to the null device too, and the child gets a
// session of its own. A detached thread reaps it when it ends. Gives the child's process id.
Sonuc<pid_t, SurecHatasi> beklemeden_baslat(const Istek& istek);

}  // namespace tolva::surec
