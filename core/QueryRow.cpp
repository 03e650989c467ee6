#include "core/QueryRow.h"

#include <QRandomGenerator>
#include <array>
#include <cstdint>

namespace tarnwick {

namespace {

// xoshiro256**: small, fast and of good statistical quality.
class IdGenerator {
public:
    IdGenerator() {
        for (std::uint64_t& word : state_)
            word = QRandomGenerator::system()->generate64();
        if ((state_[0] | state_[1] | state_[2] | state_[3]) == 0)
            state_[0] = 1;  // the one state the generator cannot leave
    }

    std::uint64_t next() {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::array<std::uint64_t, 4> state_{};
};

}  // namespace

QUuid newResultId() {
    thread_local IdGenerator generator;
    const std::uint64_t high = generator.next();
    const std::uint64_t low = generator.next();
    // Version 4 in the top bits of data3, the RFC 4122 variant in the top bits of data4[0].
    const auto data1 = static_cast<uint>(high >> 32);
    const auto data2 = static_cast<ushort>(high >> 16);
    const auto data3 = static_cast<ushort>((high & 0x0FFF) | 0x4000);
    std::array<uchar, 8> data4{};
    for (int i = 0; i < 8; ++i)
        data4[static_cast<size_t>(i)] = static_cast<uchar>(low >> (56 - 8 * i));
    data4[0] = static_cast<uchar>((data4[0] & 0x3F) | 0x80);
    return QUuid(data1, data2, data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5],
                 data4[6], data4[7]);
}

}  // namespace tarnwick
