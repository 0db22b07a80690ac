#pragma once
// A stand-in for the maker's update service: a manifest server on loopback (plain HTTP, the
// manifest being signed) and a TLS package server whose certificate a throw-away CA made at
// test time vouches for, with a throw-away Ed25519 key. While it lives, TOLVA_ACIK_ANAHTAR
// holds its public key, TOLVA_GUNCELLEME_URL its manifest address and the update module's
// client trusts its CA; all three are put back afterwards.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ortak/test_ajan.hpp"
#include "ortak/test_imza.hpp"
#include "ortak/test_sunucu.hpp"
#include "ortak/yardimci.hpp"
#include "tolva/ortak/surec.hpp"

namespace tolva::test {

class GuncellemeMerkezi {
public:
    GuncellemeMerkezi();
    ~GuncellemeMerkezi();
    GuncellemeMerkezi(const GuncellemeMerkezi&) = delete;
    GuncellemeMerkezi& operator=(const GuncellemeMerkezi&) = delete;

    // Serves `bayt` at "/paket/{surum}.zip" on the TLS server and gives a manifest for it
    // (platform "windows-x64", `yayin` 0).
    nlohmann::json paket(const std::string& surum, const std::string& bayt);
    // The manifest address answers {"token": <signed manifest>}.
    void yayinla(const nlohmann::json& manifest);
    // Puts a ready package for `surum` into `klasor` as a download leaves it: the package, its
    // token and its side file.
    void hazir_paket_koy(const std::filesystem::path& klasor, const std::string& surum, const std::string& bayt);

    TestImzaAnahtari anahtar;
    TestSunucu manifest_sunucusu;
    std::unique_ptr<TestSunucu> paket_sunucusu;

private:
    GeciciKlasor klasor_;
    std::unique_ptr<OrtamDegiskeni> anahtar_ortami_, adres_ortami_;
};

// While it lives, the update module starts no installer and does not end the process: each
// start is recorded (and given pid 4242), each delayed exit counted.
class SahteKurulum {
public:
    SahteKurulum();
    ~SahteKurulum();
    SahteKurulum(const SahteKurulum&) = delete;
    SahteKurulum& operator=(const SahteKurulum&) = delete;

    std::vector<surec::Istek> baslatilan;
    int cikis = 0;
};

}  // namespace tolva::test
