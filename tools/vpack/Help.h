// SPDX-License-Identifier: MIT
// The help texts of vpack: the tool's own ("vpack --help") and each verb's
// ("vpack VERB --help").
#pragma once

namespace vpack::help {

// Holds the text that vpack prints for its general help and for the help of its verbs, as string
// constants built at compile time. ParseOptions writes a verb's text with fputs to standard output
// and ends with kExitOk, so a '%' needs no doubling. Adjacent literals join into one string, and
// the macros defined between the constants splice shared paragraphs into several of them. Nothing
// ties the wording to the option table in Options.cpp or to the verbs' behaviour: a changed
// option, limit or default must be edited here by hand, both in this summary and in the verb's own
// text.
inline constexpr const char* kUsage =
    "usage: vpack VERB [OPTIONS] ARGS...\n"
    "\n"
    "Compressed files (IN or OUT '-': standard input or output):\n"
    "  compress [--mode good|fast|auto] [-c] [-f] [-q|-v] [-T N] IN [OUT]\n"
    "                                            compress a file (default mode: good)\n"
    "  decompress [-c] [-f] [-q|-v] [-T N] IN [OUT]\n"
    "                                            restore a compressed file\n"
    "  advise FILE                               tell which mode suits a file\n"
    "\n"
    "Packs (read and written by name: '-' is not taken):\n"
    "  list [SELECTION] [--volume DIR]... PACK [MEMBER]...\n"
    "                                            list the entries of a pack\n"
    "  extract [-C DIR] [SELECTION] [--plain] [--volume DIR]... [--verify PUBLIC] [-q|-v] [-T N]\n"
    "          PACK [MEMBER]...                  extract a pack into DIR\n"
    "  test [SELECTION] [--plain] [--volume DIR]... [--verify PUBLIC] [-q|-v] [-T N] PACK [MEMBER]...\n"
    "                                            restore every entry to nowhere and check it\n"
    "  create [--mode good|fast|auto|store] [--no-checksums] [--volume-size SIZE]\n"
    "         [--path-option none|full|relative] [--exclude MASK]... [--dos-masks]\n"
    "         [--volume DIR]... [--sign SECRET] [-q|-v] [-T N] PACK PATH_OR_MASK...\n"
    "                                            write a pack\n"
    "  keygen SECRET PUBLIC                      make a key pair for signing packs\n"
    "  SELECTION: [--item MASK]... [--exclude MASK]... [--dos-masks]; a MEMBER\n"
    "  after PACK is an --item. Masks match as in tar and the shell: an exact\n"
    "  name only itself; *, ? and [...] as fnmatch(3) does, * matching dots but\n"
    "  not /; a mask without / matches a name's last part, one with / the whole\n"
    "  stored name; a mask that matches a folder matches all that is in it.\n"
    "  --dos-masks: the pack component's 8.3 masks instead.\n"
    "\n"
    "Exit status: 0 success, 1 the operation failed, 2 usage error.\n"
    "Run 'vpack VERB --help' for the options of one verb and what it checks.\n"
    "  -T N, --threads N  threads to use; 0, the default, means one per CPU; the\n"
    "                     output is the same for every count\n"
    "  -q, --quiet        say nothing but errors\n"
    "  -v, --verbose      say more: see each verb's help\n"
    "Without -q, a progress line is shown on standard error when it is a terminal.\n"
    "See also: vpack(1), gzip(1), tar(1), fnmatch(3).\n";

// The promises here rest on RunFileVerb. OUT '-' and -c take the same path, but -c with two
// operands is a usage error. The question about an existing OUT is asked when the user can answer;
// otherwise, without -f, the verb refuses and exits 1. The tenths of -v come from BytesRead * 10 /
// total: with 1000 bytes of input, 250 and 290 read both give 2, so one line is printed. An empty
// input gets no such lines. The size limit is typed out here, while the code takes its own from
// kMaxFileSize.
inline constexpr const char* kCompressUsage =
    "usage: vpack compress [--mode good|fast|auto] [-c] [-f] [-q|-v] [--threads N] IN [OUT]\n"
    "\n"
    "Compresses the file IN into the compressed file OUT, written only on\n"
    "success, with IN's permission bits and date. An existing OUT is replaced\n"
    "only with -f or a yes on the terminal, and never when it is IN itself.\n"
    "IN '-' reads standard input (held in a file under TMPDIR until it ends,\n"
    "since the size is recorded first); OUT '-', or -c, writes standard output\n"
    "once all went well, never to a terminal.\n"
    "  --mode good        LZH: slower, smaller (default)\n"
    "  --mode fast        LZRW1/KH: fast, larger\n"
    "  --mode auto        choose per file from two samples\n"
    "  -c, --stdout       write standard output; IN alone (default '-')\n"
    "  -f, --force        replace an existing OUT without asking\n"
    "  -q, --quiet        say nothing but errors\n"
    "  -v, --verbose      also off a terminal: a progress line per tenth done,\n"
    "                     then the report, the byte counts, time and MB/s; on a\n"
    "                     terminal the progress line adds the coder's counters\n"
    "  --threads N, -T N  code on N threads (default 0: one per CPU);\n"
    "                     the output is the same for every N\n"
    "The progress line shows the percent of IN read and MB/s of uncompressed data.\n"
    "Checks: IN must stay as long as it was when its size was recorded (at most\n"
    "2147483647 bytes). The result is not read back; decompress it to see it restore.\n";

// There is no --mode here because its rows in the option table name compress and create alone, so
// decompress answers it with a usage error. Standard output is sent after Decompress has returned;
// an exception skips that step, which is why a file that fails to restore sends nothing. The
// terminal check is the mirror of the one for compress: it concerns IN, and restored data may go
// to a terminal. Percent still counts bytes read, but MB/s counts bytes written, since those are
// the uncompressed side.
inline constexpr const char* kDecompressUsage =
    "usage: vpack decompress [-c] [-f] [-q|-v] [--threads N] IN [OUT]\n"
    "\n"
    "Restores the compressed file IN into OUT as compress writes its OUT (only\n"
    "on success, with IN's permission bits and date, an existing OUT replaced\n"
    "only with -f or a yes). The algorithm is taken from the file. IN '-'\n"
    "reads standard input (never a terminal); OUT '-', or -c, writes standard\n"
    "output once the whole file has restored, so a damaged file sends nothing.\n"
    "  -c, --stdout       write standard output; IN alone (default '-')\n"
    "  -f, --force        replace an existing OUT without asking\n"
    "  -q, --quiet        say nothing but errors\n"
    "  -v, --verbose      as for compress\n"
    "  --threads N, -T N  restore fast files on N threads (default 0: one, which\n"
    "                     decodes quicker than it could hand blocks to others)\n"
    "Checks: the identifier, the framing of every block and that the restored\n"
    "length is the recorded size. The format holds no checksum: changed bytes\n"
    "that still decode to the right length are not noticed, and bytes after the\n"
    "end of the data are not looked at.\n";

// No row of the option table names advise, so apart from --help, -h and "--" an argument such as
// -q is a usage error, as is any number of operands but one. RunAdvise cuts the percentage out of
// the compressor's caption: "My guess : Fast (12%)" is printed as "fast (12%)". Without a
// percentage it prints the "not sampled" note, which repeats the limit 98304 (three times 32768),
// so the two places must change together.
inline constexpr const char* kAdviseUsage =
    "usage: vpack advise FILE\n"
    "\n"
    "Tells which compression mode suits FILE ('-': standard input), judged from\n"
    "two 32768-byte samples packed with the fast coder, and prints the mode\n"
    "(good or fast, as --mode of compress takes it) with the samples' packed\n"
    "size in percent. Files shorter than 98304 bytes are not sampled and always\n"
    "get good. Nothing is checked.\n";

// The selection options of list, extract and test, and how masks match.
#define VPACK_SELECTION_HELP                                                         \
    "  --item MASK     only entries matching MASK; a MEMBER after PACK is the same\n" \
    "  --exclude MASK  never entries matching MASK\n"                                \
    "  --dos-masks     match with the pack component's 8.3 masks (only the first\n" \
    "                  8 characters of a name count, letters in any case)\n"
// What the selection options' masks mean, after a verb's options.
#define VPACK_SELECTION_RULES \
    VPACK_MASK_RULES          \
    "An --item that matches no entry is named, and the exit status is 1.\n"
#define VPACK_MASK_RULES                                                              \
    "Masks match as in tar and the shell: an exact name matches only itself;\n"      \
    "*, ? and [...] as fnmatch(3) does, * matching dots but not /; a mask\n"          \
    "without / matches the last part of a name, one with / the whole stored name\n"  \
    "(a leading / the path it is written to); a mask that matches a folder matches\n" \
    "everything in it.\n"

// The "..." marks options that add up: --item, --exclude and --volume are appended to lists, so
// giving one again extends the selection or the folders instead of replacing the earlier value.
// The option table gives list no -q, -v, -T, --plain or --verify, so none may be promised here.
// The selection macros sit between ordinary literals and need no comma or operator, but each piece
// must end in \n or the next line would run on.
inline constexpr const char* kListUsage =
    "usage: vpack list [--item MASK]... [--exclude MASK]... [--dos-masks] [--volume DIR]... PACK [MEMBER]...\n"
    "\n"
    "Lists the entries of a pack in pack order: size, stored size, method,\n"
    "CRC-32 (\"-\" where the pack records none), attributes, date and time,\n"
    "stored name; then a total. Entries are read as the mode the pack records\n"
    "says (a stored entry is listed as stored, whatever its first bytes).\n"
    VPACK_SELECTION_HELP
    "Checks: the volume headers (each next volume must belong to the same pack)\n"
    "and the entry records. The stored data is skipped, not decoded: run test.\n"
    VPACK_SELECTION_RULES;

// -C has no long name in the option table. It and --verify keep one value, so a later one replaces
// the earlier. Short flags may be run together, and the first letter that takes a value ends the
// run: "-qC out" is quiet with the folder out, whereas "-Cq" names a folder q.
inline constexpr const char* kExtractUsage =
    "usage: vpack extract [-C DIR] [--item MASK]... [--exclude MASK]... [--dos-masks] [--plain]\n"
    "                     [--volume DIR]... [--verify PUBLIC] [-q|-v] [-T N] PACK [MEMBER]...\n"
    "\n"
    "Extracts the entries of PACK into DIR (default: the current folder), with\n"
    "their dates, times and read-only attributes, and their permission bits\n"
    "where the pack records them. Folders named by the entries are created\n"
    "inside DIR; an entry whose name would leave DIR fails. Where the pack\n"
    "records checksums, an entry that does not match fails and an older file of\n"
    "its name stays.\n"
    VPACK_SELECTION_HELP
    "  --plain         the pack's entries are stored uncompressed (found out by\n"
    "                  itself for packs that vpack wrote, and for packs whose\n"
    "                  first entry is no compressed file)\n"
    "  --volume DIR    folder holding volume 1, 2, ... (PACK is then the pack's file name)\n"
    "  --verify PUBLIC extract only a pack signed with the key of the public key\n"
    "                  file PUBLIC: checked before anything is written, and each\n"
    "                  entry's bytes as it is written (one that differs is removed)\n"
    "  -q, --quiet     say nothing but errors\n"
    "  -v, --verbose   name each entry on standard error once it is written\n"
    "  --threads N, -T N  decode on N threads (default 0: one per CPU), several\n"
    "                     entries at once\n"
    "Checks: as test, for the entries extracted.\n"
    VPACK_SELECTION_RULES;

// The option table gives test the same options as extract except -C, as nothing is written.
// --plain and --volume point to extract's text, so a change of wording there also changes what is
// said here. For -T the parser accepts 0 to 256 and refuses more, and "-T 4", "-T4" and
// "--threads=4" mean the same. When both -q and -v are given, the last one counts.
inline constexpr const char* kTestUsage =
    "usage: vpack test [--item MASK]... [--exclude MASK]... [--dos-masks] [--plain] [--volume DIR]...\n"
    "                  [--verify PUBLIC] [-q|-v] [-T N] PACK [MEMBER]...\n"
    "\n"
    "Restores every selected entry of PACK to nowhere, checks it, reports each\n"
    "failure and ends with \"N entries OK\" on standard output when all passed.\n"
    VPACK_SELECTION_HELP
    "  --plain         as for extract\n"
    "  --volume DIR    as for extract\n"
    "  --verify PUBLIC the pack must be signed with the key of the public key\n"
    "                  file PUBLIC, and every entry as it was signed\n"
    "  -q, --quiet     say nothing but errors (not even \"N entries OK\")\n"
    "  -v, --verbose   name each entry on standard error once it passed\n"
    "  --threads N, -T N  decode on N threads (default 0: one per CPU), several\n"
    "                     entries at once\n"
    "Checks: the volume headers and entry records, and that each entry's stored\n"
    "bytes are all there. Where the pack records checksums (vpack create does,\n"
    "for up to 5460 files), each restored entry must have the recorded size and\n"
    "CRC-32, every recorded file must be in the pack and no other entry may be.\n"
    "Without them, a compressed entry is checked as decompress checks a file\n"
    "(framing and length, not content), and a stored one only for its length.\n"
    VPACK_SELECTION_RULES;

// Takes VPACK_MASK_RULES directly, not the selection macros, because those describe --item and
// MEMBER, which create does not have. VolumeSize allows one suffix letter after the digits: 1440K
// is 1440 shifted left by 10 bits, 1474560, while "10KB", "1.5G" and 0 are refused, as is a count
// that would overflow once shifted. Option names are compared whole, so --volume and --volume-size
// cannot be mistaken for each other and shortened names are unknown.
inline constexpr const char* kCreateUsage =
    "usage: vpack create [--mode good|fast|auto|store] [--no-checksums] [--volume-size SIZE]\n"
    "                    [--path-option none|full|relative] [--exclude MASK]... [--dos-masks]\n"
    "                    [--volume DIR]... [--sign SECRET] [-q|-v] [-T N] PACK PATH_OR_MASK...\n"
    "\n"
    "Writes PACK from files: a folder adds every file below it, a mask such as\n"
    "'dir/*.txt' the matching files of that folder, a file name that file.\n"
    "When no file is left to pack, nothing is written, an existing PACK stays\n"
    "as it was and the exit status is 1 (\"nothing to pack\", and why). The\n"
    "pack records each file's size, CRC-32 and permission bits (for up to 5460\n"
    "files; the rest are unchecked) and the mode.\n"
    "  --mode           good (LZH, default), fast (LZRW1/KH), auto, store (uncompressed)\n"
    "  --no-checksums   record nothing: the pack header block stays empty\n"
    "  --volume-size    room of each volume in bytes, or with K, M or G (binary:\n"
    "                   1440K is 1474560); default: the free space of the disk\n"
    "  --path-option    stored names: relative to the folder given (default),\n"
    "                   none (file name alone) or full (absolute path)\n"
    "  --exclude MASK   leave out files whose stored name or path as given matches\n"
    "  --dos-masks      the masks are the pack component's 8.3 masks\n"
    "  --volume DIR     folder receiving volume 1, 2, ... (PACK is then the pack's file name)\n"
    "  --sign SECRET    sign the pack with the secret key file SECRET (vpack keygen):\n"
    "                   the manifest then records every file's name and hash, for\n"
    "                   up to about 900 files; several volumes need --volume\n"
    "  -q, --quiet      say nothing but errors\n"
    "  -v, --verbose    name each file on standard error as it is packed\n"
    "  --threads N, -T N  code on N threads (default 0: one per CPU), several\n"
    "                     files at once; the pack is the same for every N\n"
    "Checks: a file whose length changes while it is packed fails; with\n"
    "checksums each recorded file is read once for its record and once to pack\n"
    "it, and one whose bytes changed in between fails. What was written is not\n"
    "read back: run test on the pack.\n"
    VPACK_MASK_RULES;

// SECRET is the file that create takes with --sign, PUBLIC the one that test and extract take with
// --verify, so the order of the two operands matters. No row of the option table names keygen; a
// file name that begins with '-' has to follow "--". This is the last text before the helper
// macros are undefined. Macros ignore namespaces and would otherwise reach whatever includes this
// header, so a new text that uses them must stand above those lines.
inline constexpr const char* kKeygenUsage =
    "usage: vpack keygen SECRET PUBLIC\n"
    "\n"
    "Makes a new key pair for signing packs: the secret key in the new file\n"
    "SECRET (readable by its owner alone; keep it off the media and out of\n"
    "source trees) and the public key in the new file PUBLIC, which is given\n"
    "to whoever checks the packs (test and extract --verify). Prints the key's\n"
    "fingerprint. An existing SECRET or PUBLIC is never replaced.\n";

#undef VPACK_SELECTION_HELP
#undef VPACK_SELECTION_RULES
#undef VPACK_MASK_RULES

}  // namespace vpack::help
