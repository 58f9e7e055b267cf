// The help texts of vpack: the tool's own ("vpack --help") and each verb's
// ("vpack VERB --help").
#pragma once

namespace vpack::help {

inline constexpr const char* kUsage =
    "usage: vpack VERB [OPTIONS] ARGS...\n"
    "\n"
    "Compressed files:\n"
    "  compress [--mode good|fast|auto] [-T N] IN OUT\n"
    "                                            compress a file (default mode: good)\n"
    "  decompress [-T N] IN OUT                  restore a compressed file\n"
    "  advise FILE                               tell which mode suits a file\n"
    "\n"
    "Packs:\n"
    "  list PACK                                 list the entries of a pack\n"
    "  extract [-C DIR] [--item MASK]... [--exclude MASK]... [--plain] [--volume DIR]...\n"
    "          [-T N] PACK\n"
    "                                            extract a pack into DIR\n"
    "  test [--plain] [--volume DIR]... [-T N] PACK\n"
    "                                            restore every entry to nowhere and check it\n"
    "  create [--mode good|fast|auto|store] [--no-checksums] [--volume-size BYTES]\n"
    "         [--path-option none|full|relative] [--exclude MASK]...\n"
    "         [--volume DIR]... [-T N] PACK PATH_OR_MASK...\n"
    "                                            write a pack\n"
    "\n"
    "Exit status: 0 success, 1 the operation failed, 2 usage error.\n"
    "Run 'vpack VERB --help' for the options of one verb. -T N (--threads N) sets\n"
    "the threads to use; 0, the default, means one per CPU. The output is the\n"
    "same for every count.\n";

inline constexpr const char* kCompressUsage =
    "usage: vpack compress [--mode good|fast|auto] [--threads N] IN OUT\n"
    "\n"
    "Compresses the file IN into the compressed file OUT (an existing OUT is\n"
    "replaced only on success).\n"
    "  --mode good        LZH: slower, smaller (default)\n"
    "  --mode fast        LZRW1/KH: fast, larger\n"
    "  --mode auto        choose per file from two samples\n"
    "  --threads N, -T N  code on N threads (default 0: one per CPU);\n"
    "                     the output is the same for every N\n";

inline constexpr const char* kDecompressUsage =
    "usage: vpack decompress [--threads N] IN OUT\n"
    "\n"
    "Restores the compressed file IN into OUT (an existing OUT is replaced only\n"
    "on success). The algorithm is taken from the file.\n"
    "  --threads N, -T N  restore fast files on N threads (default 0: one per CPU)\n";

inline constexpr const char* kAdviseUsage =
    "usage: vpack advise FILE\n"
    "\n"
    "Tells which compression mode suits FILE, judged from two 32768-byte samples\n"
    "packed with the fast coder, and prints the mode (good or fast, as --mode of\n"
    "compress takes it) with the samples' packed size in percent. Files shorter\n"
    "than 98304 bytes are not sampled and always get good.\n";

inline constexpr const char* kListUsage =
    "usage: vpack list [--volume DIR]... PACK\n"
    "\n"
    "Lists the entries of a pack in pack order: size, stored size, method,\n"
    "CRC-32 (\"-\" where the pack records none), attributes, date and time,\n"
    "stored name; then a total.\n";

inline constexpr const char* kExtractUsage =
    "usage: vpack extract [-C DIR] [--item MASK]... [--exclude MASK]... [--plain] [--volume DIR]...\n"
    "                     [-T N] PACK\n"
    "\n"
    "Extracts the entries of PACK into DIR (default: the current folder), with\n"
    "their dates, times and read-only attributes, and their permission bits\n"
    "where the pack records them. Folders named by the entries are created\n"
    "inside DIR; an entry whose name would leave DIR fails. Where the pack\n"
    "records checksums, an entry that does not match fails and an older file of\n"
    "its name stays.\n"
    "  --item MASK     extract only entries matching MASK (8.12 masks, * and ?)\n"
    "  --exclude MASK  never extract entries matching MASK\n"
    "  --plain         the pack's entries are stored uncompressed (found out by\n"
    "                  itself for packs that vpack wrote, and for packs whose\n"
    "                  first entry is no compressed file)\n"
    "  --volume DIR    folder holding volume 1, 2, ... (PACK is then the pack's file name)\n"
    "  --threads N, -T N  decode on N threads (default 0: one per CPU)\n";

inline constexpr const char* kTestUsage =
    "usage: vpack test [--plain] [--volume DIR]... [-T N] PACK\n"
    "\n"
    "Restores every entry of PACK to nowhere, checks its size and CRC-32 where\n"
    "the pack records them, and reports each failure.\n"
    "  --threads N, -T N  decode on N threads (default 0: one per CPU)\n";

inline constexpr const char* kCreateUsage =
    "usage: vpack create [--mode good|fast|auto|store] [--no-checksums] [--volume-size BYTES]\n"
    "                    [--path-option none|full|relative] [--exclude MASK]...\n"
    "                    [--volume DIR]... [-T N] PACK PATH_OR_MASK...\n"
    "\n"
    "Writes PACK from files: a folder adds every file below it, a mask such as\n"
    "dir/*.txt the matching files of that folder, a file name that file. The\n"
    "pack records each file's size, CRC-32 and permission bits (for up to 5460\n"
    "files; the rest are unchecked) and the mode, and each file is checked\n"
    "against them as it is packed.\n"
    "  --mode           good (LZH, default), fast (LZRW1/KH), auto, store (uncompressed)\n"
    "  --no-checksums   record nothing: the pack header block stays empty\n"
    "  --volume-size    room of each volume; default: the free space of the disk\n"
    "  --path-option    stored names: relative to the folder given (default),\n"
    "                   none (file name alone) or full (absolute path)\n"
    "  --exclude MASK   leave out matching files (a mask without folder: in any folder)\n"
    "  --volume DIR     folder receiving volume 1, 2, ... (PACK is then the pack's file name)\n"
    "  --threads N, -T N  code on N threads (default 0: one per CPU), several\n"
    "                     files at once; the pack is the same for every N\n";

}  // namespace vpack::help
