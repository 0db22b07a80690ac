/*
 * Holds what the ERP clients share: the rule that decides whether a failed send may still have
 * booked the voucher, the user texts of the errors, and the writing of dates, amounts and
 * addresses. A client marks an error with gonderimden_sonra; belirsiz() then judges it by that
 * mark, its kind and its status code. The fields a, b, kod and metin change meaning with the kind,
 * so whoever builds an error and gonderim_hatasi_metni must agree on them.
 */
#include "tolva/erp/hata.hpp"

#include <charconv>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tolva::erp {

// Statuses after which the request may have been carried out all the same; other 4xx codes count
// as a clear refusal.
bool belirsiz_durum_mu(std::uint64_t kod) { return kod == 408 || kod == 429 || kod >= 500; }

ErpHatasi belirsiz_yanit_hatasi(std::uint64_t kod, std::string metin) {
    ErpHatasi h = ErpHatasi::yap(ErpHataTuru::BelirsizYanit, std::move(metin));
    h.kod = kod;
    return h;
}

// Must wrap an error of the post before it leaves the client: without the mark belirsiz() answers
// false.
ErpHatasi gonderimden_sonra(ErpHatasi h, bool gitti) {
    h.gonderim_sonrasi = gitti;
    return h;
}

// Once marked, an error is uncertain unless it proves a refusal: status 400 or 404 is certain,
// while 408, 429, 302 and 503 are not. Kinds not listed fall to uncertain, so a new kind needs a
// decision here.
bool ErpHatasi::belirsiz() const {
    if (!gonderim_sonrasi) return false;
    switch (tur) {
        case ErpHataTuru::Yetkisiz: return false;  // 401 and 403
        case ErpHataTuru::Http:
        case ErpHataTuru::ErpReddetti: return kod < 400 || kod > 499 || belirsiz_durum_mu(kod);
        default: return true;
    }
}

std::string satir_sorunu_metni(SatirSorunu s) {
    switch (s) {
        case SatirSorunu::HesapBicimi: return "hesap kodu biçimi geçersiz";
        case SatirSorunu::TutarBicimi: return "tutar biçimi geçersiz";
        case SatirSorunu::IkisiDolu: return "satırda hem borç hem alacak dolu";
        case SatirSorunu::IkisiBos: return "satırda borç ve alacak boş";
    }
    return {};
}

// For Dengesiz `a` and `b` are kuruş sums, for CalismaYiliUyusmuyor `a` is the plan's year, and
// for KismiBasarisizlik `a` counts the successes while the failures are counted from `metinler`.
std::string gonderim_hatasi_metni(const ErpHatasi& h) {
    using T = ErpHataTuru;
    switch (h.tur) {
        case T::PlanSatirsiz: return "yazım planında satır yok";
        case T::BilinmeyenHesap: return "yazım planında bilinmeyen hesap var; gönderim reddedildi";
        case T::Dengesiz: return fmt::format("yazım planı dengesiz: borç {} kuruş, alacak {} kuruş", h.a, h.b);
        case T::ToplamUyusmuyor: return "plandaki toplamlar satır toplamlarıyla uyuşmuyor";
        case T::TarihGecersiz: return "tarih geçersiz: " + h.metin;
        case T::SatirGecersiz: return fmt::format("satır {} geçersiz: {}", h.sira + 1, satir_sorunu_metni(h.sorun));
        case T::CalismaYiliUyusmuyor: return fmt::format("plan yılı {}, kimlikteki çalışma yılı {}", h.a, h.metin);
        case T::KimlikAlaniEksik: return "kimlik alanı eksik: " + h.metin;
        case T::AnahtarGecersiz: return "gönderim anahtarı geçersiz: " + h.metin;
        case T::BelgeKimligiGecersiz: return "belge kimliği boş ya da çok uzun";
        case T::IstemciKurulamadi: return "http istemcisi kurulamadı: " + h.metin;
        case T::BaglantiKurulamadi: return fmt::format("bağlantı kurulamadı ({} deneme): {}", h.deneme, h.metin);
        case T::ZamanAsimi:
            return fmt::format("yanıt zaman aşımına uğradı ({} deneme); fişin yazılıp yazılmadığı belirsiz", h.deneme);
        case T::BaglantiKesildi: return "bağlantı yanıt gelmeden kesildi; fişin yazılıp yazılmadığı belirsiz: " + h.metin;
        case T::Http: return fmt::format("http {}: {}", h.kod, h.metin);
        case T::Yetkisiz: return "yetkisiz: " + h.metin;
        case T::ErpReddetti: return fmt::format("erp hatası {}: {}", h.kod, h.metin);
        case T::KismiBasarisizlik:
            return fmt::format("kısmi başarısızlık: {} başarılı, {} hatalı: {}", h.a, h.metinler.size(),
                               fmt::join(h.metinler, "; "));
        case T::YanitCozulemedi: return "erp yanıtı çözülemedi: " + h.metin;
        case T::BelirsizYanit: return fmt::format("http {}: {}; fişin yazılıp yazılmadığı belirsiz", h.kod, h.metin);
        case T::SorguBasarisiz:
            return "gönderimden sonraki sorgu başarısız; fişin yazılıp yazılmadığı belirsiz: " + h.metin;
    }
    return h.metin;
}

// "2024-03-05"; plani_dogrula hashes this form, so it must not change. The dotted one,
// "05.03.2024", goes into the Logo body.
std::string tarihi_tireli_yaz(const ErpTarihi& t) { return fmt::format("{:04}-{:02}-{:02}", t.yil, t.ay, t.gun); }
std::string tarihi_noktali_yaz(const ErpTarihi& t) { return fmt::format("{:02}.{:02}.{:04}", t.gun, t.ay, t.yil); }

// Whole amounts stay integers: 1200 becomes 12, 1250 becomes 12.5 and 1205 becomes 12.05.
nlohmann::json tutari_json_yap(std::int64_t kurus) {
    if (kurus % 100 == 0) return kurus / 100;
    return static_cast<double>(kurus) / 100.0;  // nlohmann writes the shortest round-trip form
}

std::string adres_kur(std::string_view taban, std::string_view yol) { return std::string(taban) + std::string(yol); }

}  // namespace tolva::erp
