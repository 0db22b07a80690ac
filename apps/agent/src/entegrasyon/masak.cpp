/*
 * Runs the MASAK check on one parsed body and shapes its reply. masak_kontrol reads the input,
 * runs the rules, builds a draft from the input and the findings, and writes it as JSON or
 * Markdown; yanit_json turns that result into the reply object. The first refusal ends the check.
 */
#include "entegrasyon/masak.hpp"

namespace tolva::entegrasyon::masak {

namespace m = tolva::masak;

namespace {

// Same wording as kMasakNotu of the catalogue but a separate constant, so a change of text has to
// be made in both.
constexpr const char* kNot =
    "MASAK şüpheli işlem bildirimi yalnız yükümlü mali müşavirin kendi MASAK Online hesabından, kendi kararıyla "
    "gönderilir. TOLVA bildirim göndermez; yalnız bulguları listeler ve 'TASLAK - gonderilmedi' başlıklı bir taslak "
    "dosyası üretir.";

// For refusals caused by the request; the single 500 is built in place.
Hata<KontrolHatasi> red(std::string mesaj) { return hata(KontrolHatasi{400, std::move(mesaj)}); }

}  // namespace

Sonuc<KontrolSonucu, KontrolHatasi> masak_kontrol(const json::Json& govde) {
    auto girdi = m::girdi::girdi_oku(govde);
    if (!girdi) return red("MASAK kontrol girdisi geçersiz: " + girdi.hata());
    // Runs before the rules, so an oversized list costs no rule work.
    if (auto s = m::girdi::islem_sayisi_denetle(*girdi); !s) return red(s.hata());
    auto bicim = m::girdi::taslak_bicimi_coz(girdi->taslak_bicimi);
    if (!bicim) return red(bicim.hata());

    KontrolSonucu sonuc;
    sonuc.indir = girdi->indir;
    sonuc.bulgular = m::kurallar::kurallari_calistir(*girdi, m::tablolar::varsayilan());

    // Kind and urgency are read after the rules, so a bad format is reported before them.
    auto tur = m::girdi::tur_coz(girdi->tur);
    // A refusal from here on discards the findings already computed.
    if (!tur) return red(tur.hata());
    auto aciliyet = m::girdi::aciliyet_coz(girdi->aciliyet);
    if (!aciliyet) return red(aciliyet.hata());

    auto taslak = m::taslak::taslak_olustur(*girdi, *tur, *aciliyet, sonuc.bulgular);
    if (!taslak) return red(m::hata_metni(taslak.hata()));
    sonuc.eksikler = taslak->eksikler;
    if (*bicim == m::TaslakBicimi::Json) {
        auto metin = m::taslak::json_yaz(*taslak);
        // The input was already accepted at this point, so a writer failure is answered as 500
        // rather than 400.
        if (!metin) return hata(KontrolHatasi{500, m::hata_metni(metin.hata())});
        sonuc.taslak = {"sib-taslagi.taslak.json", "text/plain; charset=utf-8", std::move(metin).deger()};
    } else {
        sonuc.taslak = {"sib-taslagi.taslak.md", "text/markdown; charset=utf-8", m::taslak::markdown_yaz(*taslak)};
    }
    return sonuc;
}

json::Json yanit_json(const KontrolSonucu& s) {
    json::Json bulgular = json::Json::array();
    for (const auto& b : s.bulgular) bulgular.push_back(m::kurallar::bulgu_json(b));
    // An empty result becomes null in the reply, so the key is there even without a severity.
    const auto en_yuksek = m::kurallar::en_yuksek_siddet(s.bulgular);
    return json::Json{
        {"bulgu_sayisi", s.bulgular.size()},
        {"bulgular", std::move(bulgular)},
        {"durum", m::kTaslakDurumu},
        {"eksikler", s.eksikler},
        {"en_yuksek_siddet", en_yuksek ? json::Json(m::siddet_metni(*en_yuksek)) : json::Json(nullptr)},
        {"not", kNot},
        {"taslak",
         {{"dosya_adi", s.taslak.dosya_adi}, {"icerik", s.taslak.icerik}, {"icerik_turu", s.taslak.icerik_turu}}},
    };
}

}  // namespace tolva::entegrasyon::masak
