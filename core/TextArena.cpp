#include "core/TextArena.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick {

namespace {

// Units per block: 8 KB, a few dozen rows of typical texts.
constexpr qsizetype kBlockUnits = 4096;
// Every string takes at least two units (one character and the terminating zero).
constexpr int kMostStringsPerBlock = static_cast<int>(kBlockUnits / 2);
// Longer texts get their own string: they are few, and would waste the rest of a block.
constexpr qsizetype kLongestShared = 512;

// Most cell texts are plain ASCII, which widens byte for byte without decoding. Returns the
// end of the text written to `out`, or nullptr when the text is not all ASCII (`out` then holds
// garbage).
char16_t* widenAscii(std::string_view text, char16_t* out) {
    const char* in = text.data();
    std::size_t left = text.size();
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (left >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        if (_mm_movemask_epi8(bytes) != 0) {
            return nullptr;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        in += 16;
        out += 16;
        left -= 16;
    }
#endif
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

TextArena& TextArena::operator=(const TextArena& other) {
    if (this != &other) {
        retireBlock();
    }
    return *this;
}

TextArena::~TextArena() {
    retireBlock();
}

// Gives back the references no string took and lets go of the block; the strings in it keep
// it alive.
void TextArena::retireBlock() {
    if (block_.d_ptr() != nullptr) {
        block_.d_ptr()->ref_.fetchAndSubOrdered(reserved_);
    }
    block_ = QString::DataPointer();
    used_ = 0;
    reserved_ = 0;
}

QString TextArena::fromUtf8(std::string_view text) {
    const auto size = static_cast<qsizetype>(text.size());
    if (size == 0 || size > kLongestShared) {
        return QString::fromUtf8(text.data(), size);
    }
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so `size` units suffice, plus the
    // terminating zero every QString carries after its text.
    const qsizetype room = size + 1;
    if (block_.d_ptr() == nullptr || kBlockUnits - used_ < room) {
        retireBlock();
        auto [header, data] = QTypedArrayData<char16_t>::allocate(kBlockUnits);
        // Nobody else sees the block yet: its count may be set outright.
        header->ref_.storeRelaxed(1 + kMostStringsPerBlock);
        block_ = QString::DataPointer(header, data, 0);
        used_ = 0;
        reserved_ = kMostStringsPerBlock;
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
    --reserved_;  // the new string takes one of the references held in advance
    return QString(QString::DataPointer(block_.d_ptr(), start, length));
}

}  // namespace tarnwick
