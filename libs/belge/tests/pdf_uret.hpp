#pragma once
// Small PDF files for tests, written the way a PDF writer lays them out: numbered objects,
// stream dictionaries with /Length, a trailer. Content streams can be Flate-compressed.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace tolva::test_pdf {

inline std::string zlib_sikistir(std::string_view veri) {
    uLongf boy = compressBound(static_cast<uLong>(veri.size()));
    std::string c(boy, '\0');
    if (compress2(reinterpret_cast<Bytef*>(c.data()), &boy, reinterpret_cast<const Bytef*>(veri.data()),
                  static_cast<uLong>(veri.size()), 9) != Z_OK)
        throw std::runtime_error("compress2");
    c.resize(boy);
    return c;
}

// One stream object's body: "<< {sozluk} /Length n >>" and the data.
inline std::string akis(std::string_view sozluk, std::string_view veri) {
    std::string a = "<< ";
    a += sozluk;
    a += " /Length " + std::to_string(veri.size()) + " >>\nstream\n";
    a += veri;
    a += "\nendstream";
    return a;
}

inline std::string flate_akis(std::string_view icerik) { return akis("/Filter /FlateDecode", zlib_sikistir(icerik)); }

// A file of the given object bodies, numbered from 1, with a page tree of `sayfa` pages.
inline std::string pdf_dosyasi(const std::vector<std::string>& nesneler, std::string_view trailer_ek = "") {
    std::string p = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    p += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    p += "2 0 obj\n<< /Type /Pages /Kids [] /Count 1 >>\nendobj\n";
    int n = 3;
    for (const auto& g : nesneler) p += std::to_string(n++) + " 0 obj\n" + g + "\nendobj\n";
    p += "trailer\n<< /Root 1 0 R /Size " + std::to_string(n) + " ";
    p += trailer_ek;
    p += " >>\n%%EOF\n";
    return p;
}

// A text-layer page: each line drawn with Td and shown with Tj, as hexadecimal UTF-16 with
// the FE FF mark, so Turkish letters survive.
inline std::string utf16_hex(std::string_view utf8) {
    std::u32string kod;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t u;
        int n;
        if (c < 0x80) u = c, n = 1;
        else if (c < 0xE0) u = c & 0x1F, n = 2;
        else if (c < 0xF0) u = c & 0x0F, n = 3;
        else u = c & 0x07, n = 4;
        for (int k = 1; k < n; ++k) u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        kod.push_back(u);
        i += n;
    }
    static constexpr char h[] = "0123456789ABCDEF";
    std::string s = "<FEFF";
    const auto yaz = [&](unsigned v) {
        for (int k = 12; k >= 0; k -= 4) s.push_back(h[(v >> k) & 0xF]);
    };
    for (char32_t u : kod) {
        if (u >= 0x10000) {
            yaz(0xD800 + ((u - 0x10000) >> 10));
            yaz(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            yaz(u);
        }
    }
    return s + ">";
}

inline std::string metin_sayfasi(const std::vector<std::string>& satirlar) {
    std::string c = "BT\n/F1 10 Tf\n72 780 Td\n";
    for (const auto& s : satirlar) c += utf16_hex(s) + " Tj\n0 -14 Td\n";
    c += "ET\n";
    return c;
}

// A text-layer invoice: one compressed content stream holding the given lines.
inline std::string metin_pdf(const std::vector<std::string>& satirlar) {
    return pdf_dosyasi({flate_akis(metin_sayfasi(satirlar))});
}

// A scanned page: the JPEG as an image XObject and a content stream that only draws it.
inline std::string goruntu_pdf(const std::vector<std::string>& jpegler) {
    std::vector<std::string> n;
    for (const auto& j : jpegler)
        n.push_back(akis("/Type /XObject /Subtype /Image /Width 560 /Height 640 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Filter /DCTDecode",
                         j));
    n.push_back(flate_akis("q 560 0 0 640 0 0 cm /Im0 Do Q\n"));
    return pdf_dosyasi(n);
}

}  // namespace tolva::test_pdf
