#pragma once

// A realistic ExecuteStatement reply for benchmarks and tests: records of 20 mixed columns
// (longs, doubles, booleans, texts with escapes and non-ASCII characters, base64 blobs, arrays
// and nulls) with the column metadata the RDS Data API sends. 1000 records come to about
// 0.7 MB. The same seed gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick::bench {

inline constexpr std::size_t kGeneratedColumns = 20;

std::string generateExecuteStatementReply(std::size_t records = 1000, std::uint32_t seed = 42);

}  // namespace tarnwick::bench
