#include "TextArena.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <cstdint>
#include <cstring>

namespace tarnwick {

namespace {

// Units per block: 8 KB, a few dozen rows of typical texts.
constexpr qsizetype kBlockUnits = 4096;
// Longer texts get their own string: they are few, and would waste the rest of a block.
constexpr qsizetype kLongestShared = 512;

// Most cell texts are plain ASCII, which widens byte for byte without decoding. Returns the
// end of the text written to `out`, or nullptr when the text is not all ASCII (`out` then holds
// garbage).
char16_t* widenAscii(std::string_view text, char16_t* out) {
    const char* in = text.data();
    std::size_t left = text.size();
    while (left >= 8) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        if ((word & 0x8080808080808080ull) != 0) {
            return nullptr;
        }
        for (int i = 0; i < 8; ++i) {
            out[i] = static_cast<char16_t>(static_cast<unsigned char>(in[i]));
        }
        in += 8;
        out += 8;
        left -= 8;
    }
    for (; left > 0; --left) {
        const auto c = static_cast<unsigned char>(*in++);
        if (c >= 0x80) {
            return nullptr;
        }
        *out++ = static_cast<char16_t>(c);
    }
    return out;
}

}  // namespace

QString TextArena::fromUtf8(std::string_view text) {
    const auto size = static_cast<qsizetype>(text.size());
    if (size == 0 || size > kLongestShared) {
        return QString::fromUtf8(text.data(), size);
    }
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so `size` units suffice, plus the
    // terminating zero every QString carries after its text.
    const qsizetype room = size + 1;
    if (block_.d_ptr() == nullptr || kBlockUnits - used_ < room) {
        auto [header, data] = QTypedArrayData<char16_t>::allocate(kBlockUnits);
        block_ = QString::DataPointer(header, data, 0);
        used_ = 0;
    }
    char16_t* start = block_.data() + used_;
    char16_t* end = widenAscii(text, start);
    if (end == nullptr) {
        // Stateless and with the default flags, as QString::fromUtf8 decodes: a leading byte
        // order mark is dropped, a broken sequence becomes a replacement character.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        end = reinterpret_cast<char16_t*>(decoder.appendToBuffer(
            reinterpret_cast<QChar*>(start), QByteArrayView(text.data(), size)));
    }
    *end = u'\0';
    const qsizetype length = end - start;
    used_ += length + 1;
    block_.d_ptr()->ref();
    return QString(QString::DataPointer(block_.d_ptr(), start, length));
}

}  // namespace tarnwick
