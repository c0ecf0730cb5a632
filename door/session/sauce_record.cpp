#include "door/session/sauce_record.h"

#include <unistd.h>

#include <string_view>

namespace {

constexpr std::string_view kRecordId = "SAUCE00";
constexpr std::string_view kCommentId = "COMNT";
constexpr char kEndOfFile = 26;

// Reads count bytes at offset into into; false unless all of them came.
bool ReadExactly(int fd, long long offset, char* into, size_t count) {
  return offset >= 0 && pread(fd, into, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
}

}  // namespace

long long LengthBeforeSauce(int fd, long long length) {
  char record[kSauceRecordBytes];
  long long text = length - kSauceRecordBytes;
  if (!ReadExactly(fd, text, record, sizeof record) || std::string_view(record, kRecordId.size()) != kRecordId)
    return length;
  const long long comments = static_cast<unsigned char>(record[kSauceCommentCountAt]);
  const long long block = static_cast<long long>(kCommentId.size()) + comments * kSauceCommentLineBytes;
  char id[kCommentId.size()];
  // A count whose block is not there leaves the bytes before the record to the text.
  if (comments > 0 && ReadExactly(fd, text - block, id, sizeof id) && std::string_view(id, sizeof id) == kCommentId)
    text -= block;
  char last;
  if (text > 0 && ReadExactly(fd, text - 1, &last, 1) && last == kEndOfFile) --text;
  return text;
}
