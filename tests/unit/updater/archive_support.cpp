/*
 * Builds a gzip-compressed tar archive in memory from a list of entries, with libarchive writing
 * straight into a std::string through the append callback. Each entry is a regular file or a
 * directory with its own permission bits. The fixed modification time makes equal inputs give
 * equal bytes.
 */
#include "archive_support.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace moravel::updater::test {
namespace {

// Returning the full size tells libarchive that every write was taken whole.
la_ssize_t append(archive*, void* user, const void* data, std::size_t size) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  std::string out;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  // Keeps libarchive from padding the last block, so the string ends where the compressed data
  // ends.
  archive_write_set_bytes_in_last_block(writer, 1);
  if (archive_write_open(writer, &out, nullptr, append, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error("archive_write_open failed");
  }
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    archive_entry_set_filetype(entry, item.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, static_cast<mode_t>(item.mode));
    archive_entry_set_size(entry, item.directory ? 0 : static_cast<la_int64_t>(item.content.size()));
    archive_entry_set_mtime(entry, 1700000000, 0);
    archive_write_header(writer, entry);
    if (!item.directory) archive_write_data(writer, item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

}  // namespace moravel::updater::test
