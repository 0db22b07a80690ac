// The readers of invoice fields and receipts from text on arbitrary bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "tolva/belge/metin.hpp"
#include "tolva/belge/okc.hpp"
#include "tolva/belge/vergi_no.hpp"
#include "tolva/belge/xlsx.hpp"

// Two forms of the input drive the readers: the raw bytes go straight to the small parsers, while
// the cleaned text feeds two chains, fields into an invoice and lines into a receipt with its
// summary and checks. Results are discarded, so a run fails only on a crash, a hang or a sanitizer
// report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boy) {
    namespace b = tolva::belge;
    const std::string_view girdi(reinterpret_cast<const char*>(veri), boy);
    const std::string temiz = b::ocr_metnini_duzenle(girdi);
    const auto alanlar = b::metinden_alanlari_oku(temiz);
    (void)b::metinden_fatura_kur(alanlar, "dosya.pdf");
    (void)b::metinden_alanlari_oku(girdi);
    (void)b::tarih_normallestir(girdi);
    (void)b::metinden_tutar(girdi);
    (void)b::rakamlari_duzelt(girdi);
    (void)b::tutar_sozcugu_bul(girdi);
    (void)b::pozitif_tutar_bul(girdi);
    const auto satirlar = b::dolu_satirlar(temiz);
    const auto fis = b::okc::fis_oku(satirlar);
    (void)b::okc::fis_ozeti_yaz(fis);
    (void)b::okc::fisi_denetle(fis);
    (void)b::okc::kalem_toplami(fis.kalemler);
    (void)b::okc::pos_satiri_yaz(b::okc::pos_gun_sonu_oku(satirlar));
    (void)b::okc::kuruslu_tutar_oku(girdi);
    (void)b::vergi_no_gecerli(girdi);
    (void)b::xlsx::ondalik_duzelt(girdi);
    auto csv = b::csv_satiri_ayir(girdi, ';');
    // Ends only once sonraki() yields a false result, so a splitter that stopped advancing would
    // hang here.
    while (csv.sonraki()) {
    }
    return 0;
}
