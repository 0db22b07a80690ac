/*
 * Makes a uniquely named folder with mkdtemp and deletes the whole tree in the destructor, where a
 * failed removal is ignored rather than thrown.
 */
#include "ortak/gecici_klasor.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace tolva::test {

GeciciKlasor::GeciciKlasor() {
    std::string kalip = (std::filesystem::temp_directory_path() / "tolva-test-XXXXXX").string();
    if (!mkdtemp(kalip.data())) throw std::runtime_error("geçici klasör açılamadı");
    yol_ = kalip;
}

GeciciKlasor::~GeciciKlasor() {
    std::error_code ec;
    std::filesystem::remove_all(yol_, ec);
}

}  // namespace tolva::test
