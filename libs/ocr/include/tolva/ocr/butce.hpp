#pragma once
// The memory budget of OCR jobs. One job is the OCR of one image, from its decoding to the
// engine's end; it is charged the image's declared pixels times `kPikselBasinaBayt`, what
// the decoding, the preprocessing and tesseract hold together at most. Jobs run while their
// charges fit the budget and no more than `en_cok_is` run at once; a job larger than the whole
// budget runs alone; jobs wait in the order they asked, so a large one is not passed by
// smaller ones for ever.
//
//   auto pay = ocr::ocr_butcesi().al(ocr::ocr_maliyeti(piksel));  // blocks until its turn
//   ...                                                            // decode, run the engine
//   // the destructor of `pay` gives the charge back
//
// `goruntu_oku` and `alanlari_oku` take their share themselves; a caller that runs one OCR
// job through other pieces takes one `Pay` for it (and must not hold one while calling
// those two, which would wait on itself).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace tolva::ocr {

// Bytes per declared pixel: near the 100-Mpx cap (99.8 Mpx) the agent held up to 1.05 GB and
// tesseract 1.05 GB, about 21 bytes a pixel; 24 leaves 15 % over that, so a job near the cap is
// larger than the whole budget and runs alone.
inline constexpr std::uint64_t kPikselBasinaBayt = 24;

inline constexpr std::uint64_t ocr_maliyeti(std::uint64_t piksel) { return piksel * kPikselBasinaBayt; }

class OcrButcesi {
public:
    OcrButcesi(std::uint64_t bayt, std::size_t en_cok_is);
    OcrButcesi(const OcrButcesi&) = delete;
    OcrButcesi& operator=(const OcrButcesi&) = delete;

    // One job's charge; given back by its destructor.
    class Pay {
    public:
        Pay(Pay&& o) noexcept : butce_(o.butce_), bayt_(o.bayt_) { o.butce_ = nullptr; }
        Pay& operator=(Pay&&) = delete;
        Pay(const Pay&) = delete;
        ~Pay();

    private:
        friend class OcrButcesi;
        Pay(OcrButcesi* b, std::uint64_t bayt) : butce_(b), bayt_(bayt) {}
        OcrButcesi* butce_;
        std::uint64_t bayt_;
    };

    // Waits for this job's turn and its room, then charges `bayt`.
    Pay al(std::uint64_t bayt);
    // New limits; waiting jobs are looked at again. Jobs already running keep their charges.
    void ayarla(std::uint64_t bayt, std::size_t en_cok_is);

private:
    void ver(std::uint64_t bayt);

    std::mutex m_;
    std::condition_variable cv_;
    std::uint64_t toplam_;
    std::size_t en_cok_is_;
    std::uint64_t tutulan_ = 0;
    std::size_t calisan_ = 0;
    std::uint64_t sonraki_bilet_ = 0, siradaki_ = 0;
};

// The process's budget: 2 GiB (one image near the pixel cap at a time) and one job per
// processor.
OcrButcesi& ocr_butcesi();

// The OCR job's charge for this image file: its declared pixels as its header gives them; 0
// when the header cannot be read or declares more than `en_cok_piksel` (decoding then fails
// at once). Reads the file.
OcrButcesi::Pay ocr_payi_al(const std::filesystem::path& goruntu);

}  // namespace tolva::ocr
