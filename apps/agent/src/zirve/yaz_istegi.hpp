#pragma once
// The Zirve write request behind POST /api/zirve/yaz-onizle and /api/zirve/yaz: the plan built
// on the server from the stored document (or, for a preview only, from hand-written lines),
// its digest `plan_ozeti` that binds a write to the preview it follows, the switches from the
// environment, the request's own journal connection, and the reply of the writer's outcome.
// The client never supplies the lines that are written. Blocks: run it on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "cerceve/durum.hpp"
#include "tolva/ortak/sonuc.hpp"
#include "zirve/yaz.hpp"

namespace tolva::zirve_yaz::istek {

// The plan of voucher `fis` of the stored document: the plan builder's preview, document
// number and tax number. PLAN "bu belgede {} fiş var; fis sırası geçersiz" or the builder's
// message; KAYIT when the store cannot be opened.
Sonuc<YazimPlani, ZirveYazmaHatasi> fis_planini_hazirla(const std::filesystem::path& db_yolu, const std::string& belge_id,
                                                       std::uint64_t fis);

// SHA-256 (hex) of the "zirve-plan-v1" fields of the plan, in the fingerprint's field encoding.
std::string plan_ozeti(const YazimPlani& plan);

// The switches: TOLVA_ZIRVE_OZKOD, TOLVA_ZIRVE_YAZMA (trimmed "1"), read at every call.
YazimSecenekleri secenekleri_oku(const YazimPlani& plan, bool onizleme);

struct IstekYaniti {
    std::uint16_t durum;
    nlohmann::json govde;
};

// The whole request: a preview (`onizleme`) or a write.
IstekYaniti yazim_istegi_isle(ajan::AjanDurumu& durum, const ajan::ZirveAyar& ayar, const nlohmann::json& govde,
                              bool onizleme, const Uyuyucu& uyu = gercekten_uyu);

}  // namespace tolva::zirve_yaz::istek
