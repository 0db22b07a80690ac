/*
 * Answers the two payroll requests by turning a JSON body into calculation input and the result
 * into a reply. Both handlers return at the first fault, so a wrongly typed field never reaches
 * the calculation. A successful gross-to-net reply is JSON whose amounts pass through tutar_yazi.
 * The voucher handler sends JSON too, unless a format was asked for and the vouchers are ready;
 * then it sends the exported file. Neither handler reads AjanDurumu, whose parameter is unnamed.
 */
#include "bordro/bordro_ucu.hpp"

#include <exception>
#include <limits>

#include "muhasebe/disa_aktar.hpp"
#include "kimlik/koruma.hpp"
#include "tolva/bordro/girdi.hpp"
#include "tolva/bordro/hazirla.hpp"
#include "tolva/bordro/vergi.hpp"
#include "tolva/ortak/json.hpp"
#include "tolva/ortak/unicode.hpp"
#include "tolva/ortak/zaman.hpp"

namespace tolva::bordro_uclari {

using ajan::Istek;
using ajan::Yanit;
using domain::tutar::tutar_yazi;

namespace {

// `ay`: absent or null is this computer's current month; a JSON integer must be 1-12 (the
// calculation refuses others); any other type is the framework's 422.
Sonuc<std::int64_t, Yanit> ay_oku(const nlohmann::json& govde) {
    const auto it = govde.find("ay");
    // std::stoi works in base 10, so a zero-padded month such as "08" becomes 8.
    if (it == govde.end() || it->is_null())
        return std::int64_t{std::stoi(zaman::yerel_bicimle(zaman::saat().simdi(), "%m"))};
    // This test must come before is_number_integer, which is also true for unsigned values.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        // Anything above 12 becomes 13, still out of range, so a value too big for int64 cannot
        // wrap negative in the cast. 12 stays 12, 300 gives 13, and 0 passes unchanged.
        return u > 12 ? std::int64_t{13} : static_cast<std::int64_t>(u);
    }
    // Only signed values get here, such as -1 in a parsed body; they go on unchanged.
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return hata(ajan::govde_tur_hatasi(json::tur_hatasi(*it, "u8")));
}

}  // namespace

Yanit bordro_hesapla_ucu(ajan::AjanDurumu&, const Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    bordro::BordroGirdisi g;
    auto brut = json::metin_alani(*govde, "brut");
    if (!brut) return ajan::govde_tur_hatasi(brut.hata());
    g.brut = std::move(*brut);
    // Each pair joins a field name to its place in g, so one loop body reads all three. With
    // several wrong fields the first one checked decides the reply: brut, then these in order,
    // then ay.
    for (auto [ad, hedef] : {std::pair{"onceki_matrah", &g.onceki_matrah}, std::pair{"tesvik", &g.tesvik},
                             std::pair{"egitim", &g.egitim}}) {
        auto m = json::secimli_metin(*govde, ad);
        if (!m) return ajan::govde_tur_hatasi(m.hata());
        *hedef = std::move(*m);
    }
    auto ay = ay_oku(*govde);
    if (!ay) return std::move(ay).hata();
    g.ay = *ay;

    auto s = bordro::bordro_hesapla(g);
    // The error's ic flag tells an internal fault from refused input; only the latter is answered
    // 400.
    if (!s) return s.hata().ic ? ajan::ic_hata_yaniti(s.hata().mesaj) : ajan::hata_yaniti(400, s.hata().mesaj);
    return Yanit::json(200, {{"yil", s->yil},
                             {"brut", tutar_yazi(s->brut)},
                             {"sgk_matrahi", tutar_yazi(s->sgk_matrahi)},
                             {"isci_prim", tutar_yazi(s->isci_prim)},
                             {"isci_issizlik", tutar_yazi(s->isci_issizlik)},
                             {"isveren_prim", tutar_yazi(s->isveren_prim)},
                             {"isveren_issizlik", tutar_yazi(s->isveren_issizlik)},
                             {"gelir_vergisi_matrahi", tutar_yazi(s->gelir_vergisi_matrahi)},
                             {"gelir_vergisi", tutar_yazi(s->gelir_vergisi)},
                             {"asgari_ucret_istisnasi", tutar_yazi(s->asgari_ucret_istisnasi)},
                             {"odenecek_vergi", tutar_yazi(s->odenecek_vergi)},
                             {"damga", tutar_yazi(s->damga)},
                             {"net", tutar_yazi(s->net)},
                             {"isveren_maliyeti", tutar_yazi(s->isveren_maliyeti)},
                             {"tesvik",
                              {{"gelir_vergisi_terkini", tutar_yazi(s->gelir_vergisi_terkini)},
                               {"isveren_prim_destegi", tutar_yazi(s->isveren_prim_destegi)},
                               {"toplam", tutar_yazi(s->tesvik_toplam)}}}});
}

Yanit mahsup_ucu(ajan::AjanDurumu&, const Istek& istek) {
    auto govde = ajan::json_govdesi(istek);
    if (!govde) return std::move(govde).hata();
    auto girdi = bordro::mahsup_girdisi_oku(*govde);
    if (!girdi) return ajan::govde_tur_hatasi(girdi.hata());
    // Nothing is calculated for a caller refused here; body faults are answered ahead of this
    // check.
    if (auto k = koruma::yalniz_yerel_denetle(istek); !k) return std::move(k).hata();

    std::optional<std::string> bicim;
    // A blank format counts as none: "  " trims to empty, leaves bicim unset and the reply stays
    // JSON.
    if (girdi->bicim) {
        auto kirpik = unicode::kirp(*girdi->bicim);
        if (!kirpik.empty()) bicim = std::move(kirpik);
    }

    // The handler already runs on the blocking pool; a fault of the build is the 500 reply.
    Sonuc<bordro::MahsupSonucu, std::string> sonuc = hata(std::string());
    // This block either assigns sonuc or returns, so the empty error that sonuc starts with never
    // becomes a reply.
    try {
        sonuc = bordro::mahsup_hazirla(*girdi);
    } catch (const std::exception& e) {
        return ajan::ic_hata_yaniti(e.what());
    }
    if (!sonuc) return ajan::hata_yaniti(400, sonuc.hata());
    // Vouchers that are not ready go back as JSON even when a format was given, so an unknown
    // format is refused only once they are ready. A missing durum reads as "" and counts as not
    // ready.
    if (!bicim || sonuc->yanit.value("durum", "") != "hazir") return Yanit::json(200, sonuc->yanit);

    auto tur = ajan::aktarim_bicimi_ayristir(*bicim);
    if (!tur) return ajan::hata_yaniti(400, tur.hata());
    std::vector<ajan::FisPlani> planlar;
    planlar.reserve(sonuc->fisler.size());
    // The vouchers are moved out, not copied; sonuc->fisler must not be read after this loop.
    for (auto& f : sonuc->fisler) {
        ajan::FisPlani p;
        p.fis_no = std::move(f.fis_no);
        p.onizleme = std::move(f.onizleme);
        p.satirlar = std::move(f.satirlar);
        planlar.push_back(std::move(p));
    }
    auto dosya = ajan::fisleri_disa_aktar(*tur, planlar);
    // A bad format name was 400 above; 422 means the format was accepted but the vouchers could
    // not be exported in it.
    if (!dosya) return ajan::hata_yaniti(422, dosya.hata());
    Yanit y;
    y.durum = 200;
    y.icerik_turu = dosya->medya_turu;
    y.govde = std::move(dosya->icerik);
    // The name goes into a quoted header value without escaping, so the stamp and the extension
    // must hold no quotes.
    const auto ad = "tolva-bordro-mahsup-" + zaman::yerel_damga(zaman::saat().simdi()) + "." + dosya->uzanti;
    y.basliklar.emplace_back("content-disposition", "attachment; filename=\"" + ad + "\"");
    // The body is the file itself, so the voucher count travels in a header.
    y.basliklar.emplace_back("x-tolva-fis", std::to_string(dosya->fis_sayisi));
    return y;
}

}  // namespace tolva::bordro_uclari
