#include "CommandLine.h"

#include "CliError.h"
#include "Convert.h"
#include "DataUris.h"
#include "Files.h"
#include "MediaType.h"
#include "PngErrors.h"
#include "SysError.h"
#include "TextForms.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Pieces that stay in memory whatever the input's size. The encoder's piece is
// a whole number of 76-column lines (57 bytes each), so that the pieces' texts
// put one after the other are the text of the whole input. The decoder's
// piece is small enough that it and its bytes stay in the processor's
// second-level cache between reading, decoding and writing.
constexpr std::size_t encodePiece = base64LineBytes * 16384;
constexpr std::size_t decodePiece = std::size_t(1) << 18;

[[noreturn]] void usageError(std::string_view command, CliFailure kind,
                             std::initializer_list<std::string_view> args = {}) {
    throw CliError(kind, command, args);
}

bool isOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

// An option a command knows, and whether the argument after it is its file.
struct OptionName {
    std::string_view name;
    bool takesFile = false;
};

// For commands that take one file: the operand is it, unless it came already.
void onlyFile(std::optional<std::string>& path, const std::string& arg, std::string_view command) {
    if (path)
        usageError(command, CliFailure::MoreThanOneFile);
    path = arg;
}

// Goes through a command's arguments in order: each option in `known` goes to
// `option`, with the argument after it where it takes a file (empty
// otherwise), anything else that is not an option to `operand`, and any
// other option is refused. After "--" every argument is an operand.
template <class Option, class Operand>
void forEachArgument(std::string_view command, std::span<const std::string> args,
                     std::initializer_list<OptionName> known, Option option, Operand operand) {
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsDone) {
            operand(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        const auto* found = std::find_if(known.begin(), known.end(),
                                         [&](const OptionName& o) { return o.name == arg; });
        if (found == known.end()) {
            if (isOption(arg))
                usageError(command, CliFailure::UnknownOption, {arg});
            operand(arg);
        } else if (!found->takesFile) {
            option(found->name, std::string());
        } else {
            if (i + 1 == args.size())
                usageError(command, CliFailure::NeedsFileName, {arg});
            option(found->name, args[++i]);
        }
    }
}

void printHelp(std::FILE* to);

// A file named on the command line, or standard input for "-"; messages call
// it as the user typed it.
class NamedInput {
public:
    explicit NamedInput(const std::string& arg)
        : name_(arg == "-" ? "standard input" : "'" + arg + "'")
        , file_(open(arg)) {}

    std::size_t read(void* buffer, std::size_t size) {
        try {
            return file_.read(buffer, size);
        } catch (const SysError& error) {
            throw CliError(CliFailure::CannotRead, {}, {name_, error.reason()});
        }
    }
    std::uint64_t sizeHint() const { return file_.sizeHint(); }
    [[noreturn]] void failTooLarge() const { throw CliError(CliFailure::TooLarge, {}, {name_}); }
    // The rest of the input after `head`, read already, held whole up to
    // maxWholeFileBytes (a device that never ends must not take all memory).
    LargeBuffer readRest(std::span<const std::uint8_t> head) {
        try {
            return ::readRest(file_, head, maxWholeFileBytes);
        } catch (const SysError& error) {
            if (error.kind() == SysFailure::FileTooLarge)
                failTooLarge();
            if (error.kind() == SysFailure::ReadFailed)
                throw CliError(CliFailure::CannotRead, {}, {name_, error.reason()});
            throw;
        }
    }

private:
    InputFile open(const std::string& arg) const {
        if (arg == "-")
            return InputFile::standardInput();
        try {
            return InputFile(pathFromUtf8(arg));
        } catch (const SysError& error) {
            throw CliError(CliFailure::CannotOpen, {}, {name_, error.reason()});
        }
    }

    std::string name_;
    InputFile file_;
};

// Runs `write` with the path of the output file `arg`, wording a failure to
// write it the command line's way.
template <class Write> void writeOutput(const std::string& arg, Write write) {
    try {
        write(pathFromUtf8(arg));
    } catch (const SysError& error) {
        if (error.kind() != SysFailure::CannotCreate)
            throw;
        throw CliError(CliFailure::CannotWrite, {}, {"'" + arg + "'", error.reason()});
    }
}

// --- encode -------------------------------------------------------------------

// A file's text ends with a newline when it is one line; wrapped text of
// several files with a CR LF where its last line has none.
void endText(TextForm form, bool endWrapped, std::uint64_t written) {
    if (form == TextForm::OneLine)
        writeStandardOutput("\n", 1);
    else if (endWrapped && (written == 0 || written % (LineLength + 2) != 0))
        writeStandardOutput("\r\n", 2);
}

// One file's text: one line and a newline (a data URI with `dataUri`), or
// lines of 76 columns with CR LF; `endWrapped` ends wrapped text with a CR
// LF where its last line has none, so that texts of several files stay apart.
void encodeFile(const std::string& path, TextForm form, bool dataUri, bool endWrapped) {
    NamedInput input(path);
    std::vector<std::uint8_t> piece(encodePiece);
    std::string text;
    std::uint64_t written = 0;
    bool first = true;
    for (;;) {
        const std::size_t got = input.read(piece.data(), piece.size());
        if (first && dataUri) {
            const std::string prefix = dataUriPrefix(sniffMediaType(piece.data(), got));
            writeStandardOutput(prefix.data(), prefix.size());
        }
        first = false;
        text.resize(static_cast<std::size_t>(base64TextLength(got, form)));
        bytesToBase64({piece.data(), got}, form, text.data());
        writeStandardOutput(text.data(), text.size());
        written += text.size();
        if (got < piece.size())
            break;
    }
    endText(form, endWrapped, written);
}

LargeBuffer readPngFile(NamedInput& input);

// --optimize: the text of the smallest PNG with the file's pixels
// (optimizedPngFile), the file's own bytes where they are no larger.
void encodeOptimized(const std::string& path, TextForm form, bool dataUri, bool endWrapped) {
    NamedInput input(path);
    const LargeBuffer file = readPngFile(input);
    const std::vector<std::uint8_t> png = optimizedPngFile({file.data(), file.size()});
    if (dataUri) {
        const std::string prefix = dataUriPrefix(sniffMediaType(png.data(), png.size()));
        writeStandardOutput(prefix.data(), prefix.size());
    }
    std::string text(static_cast<std::size_t>(base64TextLength(png.size(), form)), '\0');
    bytesToBase64(png, form, text.data());
    writeStandardOutput(text.data(), text.size());
    endText(form, endWrapped, text.size());
}

int runEncode(std::span<const std::string> args) {
    bool wrap = false, dataUri = false, optimize = false;
    std::vector<std::string> paths;
    forEachArgument(
        "encode", args, {{"--wrap"}, {"--data-uri"}, {"--optimize"}},
        [&](std::string_view name, const std::string&) {
            (name == "--wrap" ? wrap : name == "--optimize" ? optimize : dataUri) = true;
        },
        [&](const std::string& arg) { paths.push_back(arg); });
    if (paths.empty())
        usageError("encode", CliFailure::MissingInput);
    if (wrap && dataUri)
        usageError("encode", CliFailure::WrapAndDataUri);
    // One file's wrapped text is written exactly as the codec gives it.
    const TextForm form = wrap ? TextForm::Wrapped : TextForm::OneLine;
    for (const std::string& path : paths)
        (optimize ? encodeOptimized : encodeFile)(path, form, dataUri, paths.size() > 1);
    flushStandardOutput();
    return 0;
}

// --- decode -------------------------------------------------------------------

// The bytes of the input's Base64 text, handed to `sink` piece by piece as
// the text is read: memory holds one piece whatever the text's size. No more
// than maxWholeFileBytes are handed on, so that a pipe that never ends takes
// neither all memory nor all the disk.
template <class Sink>
void streamBytes(NamedInput& input, Base64Stream::Prefix prefix, const Sink& sink) {
    std::vector<char> piece(decodePiece);
    Base64Stream stream(prefix);
    std::uint64_t total = 0;
    const auto put = [&](std::span<const std::uint8_t> bytes) {
        total += bytes.size();
        if (total > maxWholeFileBytes)
            input.failTooLarge();
        if (!bytes.empty())
            sink(bytes.data(), bytes.size());
    };
    for (;;) {
        const std::size_t got = input.read(piece.data(), piece.size());
        put(stream.feed({piece.data(), got}));
        if (got < piece.size())
            break;
    }
    put(stream.finish());
}

// The PNG bytes of the input's whole text (a PNG data URI skipped), in one
// buffer sized once from the file's size where it has one; pages that no
// byte reaches are never touched.
LargeBuffer decodeWhole(NamedInput& input) {
    const std::uint64_t textSize = std::min(input.sizeHint(), maxWholeFileBytes / 3 * 4 + 4);
    LargeBuffer bytes(static_cast<std::size_t>(maxDecodedLength(std::int64_t(textSize))));
    std::size_t size = 0;
    streamBytes(input, Base64Stream::Prefix::Png, [&](const std::uint8_t* data, std::size_t n) {
        if (n > bytes.size() - size) { // a pipe, or a file that grew
            LargeBuffer bigger(std::max({size + n, bytes.size() * 2, decodePiece}));
            if (size > 0)
                std::memcpy(bigger.data(), bytes.data(), size);
            bytes = std::move(bigger);
        }
        std::memcpy(bytes.data() + size, data, n);
        size += n;
    });
    bytes.shrink(size);
    return bytes;
}

// Writes to the file `arg` whole or not at all, or to standard output for "-".
template <class Write> void writeTo(const std::string& arg, Write write) {
    if (arg == "-") {
        write([](const std::uint8_t* data, std::size_t size) { writeStandardOutput(data, size); });
        flushStandardOutput();
        return;
    }
    writeOutput(arg, [&](const std::filesystem::path& to) {
        AtomicFile file(to);
        write([&](const std::uint8_t* data, std::size_t size) { file.write(data, size); });
        file.commit();
    });
}

int runDecode(std::span<const std::string> args) {
    enum class Output { Picture, Raw, Bytes } what = Output::Picture;
    std::optional<std::string> path, output;
    forEachArgument(
        "decode", args, {{"--raw"}, {"--bytes"}, {"-o", true}},
        [&](std::string_view name, const std::string& file) {
            if (name == "-o")
                output = file;
            else
                what = name == "--raw" ? Output::Raw : Output::Bytes;
        },
        [&](const std::string& arg) { onlyFile(path, arg, "decode"); });
    if (!output)
        usageError("decode", CliFailure::MissingOutput);

    NamedInput input(path.value_or("-"));
    if (what == Output::Bytes) {
        writeTo(*output,
                [&](const auto& sink) { streamBytes(input, Base64Stream::Prefix::Any, sink); });
        return 0;
    }
    // The reader has the last word, also for --raw: what is not a PNG picture
    // never reaches the output, and the output is opened only after it spoke.
    LargeBuffer bytes = decodeWhole(input);
    if (what == Output::Raw) {
        bytesToPicture({bytes.data(), bytes.size()});
        writeTo(*output, [&](const auto& sink) { sink(bytes.data(), bytes.size()); });
        return 0;
    }
    const TPngImage picture = scratchToPicture({bytes.data(), bytes.size()});
    bytes = LargeBuffer(); // the picture holds what it needs
    writeTo(*output, [&](const auto& sink) { pictureToPng(picture, sink); });
    return 0;
}

// --- info ---------------------------------------------------------------------

// A PNG file whole, for the reader. The signature is checked before
// anything else is read, so that other files (a device that never ends
// included) cost nothing.
LargeBuffer readPngFile(NamedInput& input) {
    std::array<std::uint8_t, png::signature.size()> head{};
    const std::size_t got = input.read(head.data(), head.size());
    if (got != head.size() || !std::equal(head.begin(), head.end(), png::signature.begin()))
        throw PngError(PngFailure::InvalidHeader);
    return input.readRest(head);
}

const char* colorTypeName(int colorType) {
    switch (colorType) {
    case png::Gray:
        return "grayscale";
    case png::Rgb:
        return "truecolour";
    case png::Palette:
        return "indexed-colour";
    case png::GrayAlpha:
        return "grayscale with alpha";
    case png::Rgba:
        return "truecolour with alpha";
    default:
        return "unknown";
    }
}

void printInfo(const TPngImage& picture) {
    std::printf("width: %u\nheight: %u\nbit depth: %d\ncolour type: %d (%s)\n"
                "interlace: %d (%s)\nchunks:\n",
                picture.width(), picture.height(), picture.bitDepth(), picture.colorType(),
                colorTypeName(picture.colorType()), picture.interlaceMethod(),
                picture.interlaceMethod() == 1 ? "Adam7" : "none");
    for (const TPngImage::Chunk& chunk : picture.chunks()) {
        // The IDAT run is kept as one entry; its size is that of all its data.
        const bool imageData = chunk.type == "IDAT";
        const auto size = imageData ? picture.imageDataBytes() : chunk.data.size();
        std::printf("  %s %llu%s\n", chunk.type.c_str(), static_cast<unsigned long long>(size),
                    imageData ? " (compressed image data)" : "");
    }
}

int runInfo(std::span<const std::string> args) {
    std::optional<std::string> path;
    forEachArgument(
        "info", args, {}, [](std::string_view, const std::string&) {},
        [&](const std::string& arg) { onlyFile(path, arg, "info"); });
    if (!path)
        usageError("info", CliFailure::MissingInput);
    NamedInput input(*path);
    const LargeBuffer bytes = readPngFile(input);
    printInfo(bytesToPicture({bytes.data(), bytes.size()}));
    flushStandardOutput();
    return 0;
}

// --- extract ------------------------------------------------------------------

// A document whole: the texts that hold data URIs are texts people edit.
struct Document {
    std::string name; // as messages call it
    LargeBuffer bytes;

    std::string_view text() const { return asText(bytes); }
};

Document readDocument(const std::string& arg) {
    NamedInput input(arg);
    return {arg == "-" ? "standard input" : "'" + arg + "'", input.readRest({})};
}

// Says on standard error why a found URI is skipped; false when it is not.
bool reportFault(const Document& document, const FoundDataUri& uri) {
    if (uri.fault == DataUriFault::None)
        return false;
    const CliFailure kind = uri.fault == DataUriFault::NotBase64 ? CliFailure::DataUriNotBase64
                            : uri.fault == DataUriFault::NoText  ? CliFailure::DataUriWithoutText
                                                                 : CliFailure::DataUriWithoutBytes;
    const std::string line = std::to_string(lineAt(document.text(), uri.offset));
    std::fflush(stdout);
    std::fprintf(stderr, "pngb64: %s\n", CliError(kind, {}, {document.name, line}).what());
    return true;
}

// -o -: the bytes of the one URI of all the files.
int extractToStandardOutput(const std::vector<std::string>& paths) {
    std::optional<Document> holder;
    std::size_t found = 0;
    for (const std::string& path : paths) {
        Document document = readDocument(path);
        const std::size_t here = findDataUris(document.text()).size();
        found += here;
        if (here == 1 && found == 1)
            holder = std::move(document);
    }
    if (found > 1)
        throw CliError(CliFailure::SeveralDataUrisToOutput, {}, {std::to_string(found)});
    if (!holder)
        throw CliError(CliFailure::NoDataUri, {}, {});
    const FoundDataUri uri = findDataUris(holder->text()).front();
    if (reportFault(*holder, uri))
        return 1;
    const std::vector<std::uint8_t> bytes = decodeDataUri(uri);
    writeStandardOutput(bytes.data(), bytes.size());
    flushStandardOutput();
    return 0;
}

int runExtract(std::span<const std::string> args) {
    std::optional<std::string> folder;
    std::vector<std::string> paths;
    forEachArgument(
        "extract", args, {{"-o", true}},
        [&](std::string_view, const std::string& file) { folder = file; },
        [&](const std::string& arg) { paths.push_back(arg); });
    if (paths.empty())
        usageError("extract", CliFailure::MissingInput);
    if (folder == "-")
        return extractToStandardOutput(paths);

    const std::string prefix = !folder || folder->empty() ? ""
                               : folder->ends_with('/')   ? *folder
                                                          : *folder + "/";
    std::size_t found = 0, written = 0;
    bool skipped = false;
    for (const std::string& path : paths) {
        const Document document = readDocument(path);
        for (const FoundDataUri& uri : findDataUris(document.text())) {
            ++found;
            if (reportFault(document, uri)) {
                skipped = true;
                continue;
            }
            const std::vector<std::uint8_t> bytes = decodeDataUri(uri);
            const std::string name = prefix + std::to_string(++written) + "." +
                                     std::string(extensionForMediaType(uri.mediaType));
            writeTo(name, [&](const auto& sink) { sink(bytes.data(), bytes.size()); });
            std::printf("%s %s %llu\n", name.c_str(), uri.mediaType.c_str(),
                        static_cast<unsigned long long>(bytes.size()));
        }
    }
    flushStandardOutput();
    if (found == 0)
        throw CliError(CliFailure::NoDataUri, {}, {});
    return skipped ? 1 : 0;
}

int runHelp(std::span<const std::string>) {
    printHelp(stdout);
    return 0;
}

int runVersion(std::span<const std::string>) {
    std::printf("pngb64 %s\n", PNGB64_VERSION);
    return 0;
}

void printManPage(std::FILE* to);

int runMan(std::span<const std::string>) {
    printManPage(stdout);
    return 0;
}

// A command: its name, its help and the function that runs it with the
// arguments that follow its name.
struct CliCommand {
    std::string_view name;
    std::string_view usage; // shown in the help, one or more lines
    int (*run)(std::span<const std::string> args);
};

constexpr CliCommand commands[] = {
    {"encode",
     "encode [--wrap | --data-uri] [--optimize] FILE|-...\n"
     "    Write the Base64 text of each file's exact bytes to standard output as\n"
     "    one line and a newline, a line per file in order. --wrap: lines of 76\n"
     "    characters, each full line ended by CR LF (between files, a CR LF ends\n"
     "    each file's text). --data-uri: a data: URI per file, its media type\n"
     "    found from the file's first bytes. --optimize: for PNG files, the text\n"
     "    of the smallest PNG we can write with exactly the same pixels (fewer\n"
     "    colours, bits or channels where nothing is lost, no chunk that changes\n"
     "    nothing on screen, the best of several filters and compressors); the\n"
     "    file's own bytes where they are no larger.",
     runEncode},
    {"decode",
     "decode [--raw | --bytes] [FILE|-] -o OUT|-\n"
     "    Decode Base64 text (standard input when no FILE is given) into a PNG\n"
     "    picture and write it anew to OUT, which appears whole or not at all\n"
     "    (-o - writes to standard output). Blanks, line breaks and every other\n"
     "    character outside the Base64 alphabet are ignored; a leading\n"
     "    data:image/png;base64, is skipped. Bytes that are not a PNG picture are\n"
     "    refused with the reader's message.\n"
     "    --raw: write the decoded bytes unchanged, once the reader accepted them.\n"
     "    --bytes: write the decoded bytes of any file, unchecked; a leading data:\n"
     "    URI of any media type is skipped. The bytes are written as the text is\n"
     "    read, so with -o - a failure midway leaves the bytes written before it.",
     runDecode},
    {"info",
     "info FILE|-\n"
     "    Show a PNG file's header fields and the chunks it was read with.",
     runInfo},
    {"extract",
     "extract [-o DIR|-] FILE|-...\n"
     "    Write the bytes of each data:TYPE;base64,... URI found in the files (HTML,\n"
     "    CSS, SVG, JSON, Markdown or any other text) to a file of its own in DIR,\n"
     "    which must exist (the current folder when not given): 1.png, 2.gif, ...\n"
     "    numbered in order across the files, the extension from the media type\n"
     "    (png, gif, jpg, webp, svg, bmp, ico, tif, else bin). Each file appears\n"
     "    whole or not at all and replaces a file of its name; a line per file on\n"
     "    standard output gives its name, media type and size in bytes. The Base64\n"
     "    text may be wrapped over lines or hold JSON's \\n and \\/ escapes; it ends\n"
     "    at the first other character (a quote, a ')'). A URI without ;base64 or\n"
     "    without text is reported and skipped, the others are still written.\n"
     "    -o -: write the one URI's bytes to standard output; refused when the\n"
     "    files hold several.",
     runExtract},
    {"--help", "--help\n    Show this help.", runHelp},
    {"--version", "--version\n    Show the program's version.", runVersion},
    {"--man", "--man\n    Show this help as a manual page (for man -l -).", runMan},
};

// The help's words, shared with the manual page.
constexpr std::string_view summary =
    "Turns files into Base64 text and Base64 text back into files.";
constexpr std::string_view exitStatus =
    "0 on success, 1 when a file cannot be read or written or is\n"
    "not a PNG picture, or extract skipped a data URI or found none,\n"
    "2 for a wrong command line.";

void printHelp(std::FILE* to) {
    std::fprintf(to, "Usage: pngb64 COMMAND [OPTIONS]\n\n%.*s\n\nCommands:\n", int(summary.size()),
                 summary.data());
    for (const CliCommand& command : commands)
        std::fprintf(to, "  %.*s\n", int(command.usage.size()), command.usage.data());
    std::fprintf(to, "\nExit status: %.*s\n", int(exitStatus.size()), exitStatus.data());
}

// Text for troff: a backslash and a minus written so that troff keeps them,
// and a line that would start with a full stop or a quote made plain.
std::string troff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

void printManPage(std::FILE* to) {
    std::fprintf(to, ".TH PNGB64 1 \"\" \"pngb64 %s\" \"User Commands\"\n", PNGB64_VERSION);
    std::fprintf(to, ".SH NAME\npngb64 \\- %s\n", troff(summary).c_str());
    std::fputs(".SH SYNOPSIS\n.B pngb64\n.I COMMAND\n.RI [ OPTIONS ]\n.SH COMMANDS\n", to);
    for (const CliCommand& command : commands) {
        const std::string_view usage = command.usage;
        const std::size_t end = usage.find('\n');
        std::fprintf(to, ".TP\n.B %s\n", troff(usage.substr(0, end)).c_str());
        // The description's lines, without the help's indent.
        std::string text(usage.substr(end + 1));
        std::string plain;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t next = std::min(text.find('\n', at), text.size());
            std::string_view line = std::string_view(text).substr(at, next - at);
            while (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
            plain.append(line).append("\n");
            at = next + 1;
        }
        std::fputs(troff(plain).c_str(), to);
    }
    std::fprintf(to, ".SH EXIT STATUS\n%s\n", troff(exitStatus).c_str());
}

} // namespace

namespace {
int report(std::string_view message, int status) {
    std::fflush(stdout);
    std::fprintf(stderr, "pngb64: %.*s\n", static_cast<int>(message.size()), message.data());
    return status;
}
} // namespace

int runCommandLine(std::span<const std::string> args) {
    try {
        if (args.empty()) {
            printHelp(stderr);
            return 2;
        }
        if (args[0] == "-h")
            return runHelp({});
        for (const CliCommand& command : commands) {
            if (args[0] == command.name) {
                const auto rest = args.subspan(1);
                for (const std::string& arg : rest)
                    if (arg == "--help" || arg == "-h")
                        return runHelp({});
                return command.run(rest);
            }
        }
        usageError({}, CliFailure::UnknownCommand, {args[0]});
    } catch (const CliError& error) {
        return report(error.what(), error.exitCode());
    } catch (const SysError& error) {
        // What is left of the system's failures: memory, and standard output.
        if (error.kind() == SysFailure::WriteFailed)
            return report(CliError(CliFailure::CannotWriteOutput, {}, {error.reason()}).what(), 1);
        return report(error.what(), 1);
    } catch (const std::bad_alloc&) {
        return report(sysText(SysFailure::OutOfMemory), 1);
    } catch (const std::exception& error) {
        return report(error.what(), 1);
    }
}
