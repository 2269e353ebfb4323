#include "CommandLine.h"

#include "CliError.h"
#include "Convert.h"
#include "Files.h"
#include "MediaType.h"
#include "PngErrors.h"
#include "SysError.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <vector>

namespace {

// Pieces that stay in memory whatever the input's size. The encoder's piece is
// a whole number of 76-column lines (57 bytes each), so that the pieces' texts
// put one after the other are the text of the whole input.
constexpr std::size_t EncodePiece = base64LineBytes * 16384;
constexpr std::size_t DecodePiece = std::size_t(1) << 20;

[[noreturn]] void usageError(std::string_view command, CliFailure kind,
                             std::initializer_list<std::string_view> args = {}) {
    throw CliError(kind, command, args);
}

bool isOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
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

int runEncode(std::span<const std::string> args) {
    bool wrap = false, dataUri = false, optionsDone = false;
    std::optional<std::string> path;
    for (const std::string& arg : args) {
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg == "--wrap") {
            wrap = true;
        } else if (!optionsDone && arg == "--data-uri") {
            dataUri = true;
        } else if (!optionsDone && isOption(arg)) {
            usageError("encode", CliFailure::UnknownOption, {arg});
        } else if (path) {
            usageError("encode", CliFailure::MoreThanOneFile);
        } else {
            path = arg;
        }
    }
    if (!path)
        usageError("encode", CliFailure::MissingInput);
    if (wrap && dataUri)
        usageError("encode", CliFailure::WrapAndDataUri);

    NamedInput input(*path);
    const TextForm form = wrap ? TextForm::Wrapped : TextForm::OneLine;
    std::vector<std::uint8_t> piece(EncodePiece);
    std::string text;
    bool first = true;
    for (;;) {
        const std::size_t got = input.read(piece.data(), piece.size());
        if (first && dataUri) {
            const std::string prefix =
                "data:" + std::string(sniffMediaType(piece.data(), got)) + ";base64,";
            writeStandardOutput(prefix.data(), prefix.size());
        }
        first = false;
        text.resize(static_cast<std::size_t>(base64TextLength(got, form)));
        bytesToBase64({piece.data(), got}, form, text.data());
        writeStandardOutput(text.data(), text.size());
        if (got < piece.size())
            break;
    }
    if (!wrap)
        writeStandardOutput("\n", 1);
    flushStandardOutput();
    return 0;
}

// --- decode -------------------------------------------------------------------

// The bytes that the whole input's Base64 text encodes. The text is read in
// pieces, so memory holds the decoded bytes and one piece.
std::vector<std::uint8_t> decodeInput(NamedInput& input) {
    std::vector<char> piece(DecodePiece);
    Base64PieceDecoder decoder(input.sizeHint());
    for (;;) {
        const std::size_t got = input.read(piece.data(), piece.size());
        decoder.feed({piece.data(), got});
        if (got < piece.size())
            break;
    }
    return decoder.finish();
}

int runDecode(std::span<const std::string> args) {
    bool raw = false, optionsDone = false;
    std::optional<std::string> path, output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg == "--raw") {
            raw = true;
        } else if (!optionsDone && arg == "-o") {
            if (i + 1 == args.size())
                usageError("decode", CliFailure::NeedsFileName, {"-o"});
            output = args[++i];
        } else if (!optionsDone && isOption(arg)) {
            usageError("decode", CliFailure::UnknownOption, {arg});
        } else if (path) {
            usageError("decode", CliFailure::MoreThanOneFile);
        } else {
            path = arg;
        }
    }
    if (!output)
        usageError("decode", CliFailure::MissingOutput);

    NamedInput input(path.value_or("-"));
    const std::vector<std::uint8_t> bytes = decodeInput(input);
    // The reader has the last word, also for --raw: what is not a PNG picture
    // never reaches the output, and the output is opened only after it spoke.
    const TPngImage picture = bytesToPicture(bytes);
    writeOutput(*output, [&](const std::filesystem::path& to) {
        if (raw)
            writeFileAtomically(to, bytes);
        else
            savePicture(picture, to);
    });
    return 0;
}

// --- info ---------------------------------------------------------------------

// A PNG file whole, for the reader. The signature is checked before
// anything else is read, so that other files (a device that never ends
// included) cost nothing, and a file is held only up to maxWholeFileBytes.
std::vector<std::uint8_t> readPngFile(NamedInput& input) {
    std::vector<std::uint8_t> bytes(png::signature.size());
    bytes.resize(input.read(bytes.data(), bytes.size()));
    if (!std::equal(bytes.begin(), bytes.end(), png::signature.begin(), png::signature.end()))
        throw PngError(PngFailure::InvalidHeader);
    const std::uint64_t size = input.sizeHint();
    if (size > maxWholeFileBytes)
        input.failTooLarge();
    bytes.resize(static_cast<std::size_t>(std::max<std::uint64_t>(size, 1 << 16)) + 1);
    std::size_t done = png::signature.size();
    for (;;) {
        done += input.read(bytes.data() + done, bytes.size() - done);
        if (done > maxWholeFileBytes)
            input.failTooLarge();
        if (done < bytes.size())
            break;
        bytes.resize(std::min<std::size_t>(bytes.size() * 2, maxWholeFileBytes + 1));
    }
    bytes.resize(done);
    return bytes;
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
    bool optionsDone = false;
    std::optional<std::string> path;
    for (const std::string& arg : args) {
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && isOption(arg)) {
            usageError("info", CliFailure::UnknownOption, {arg});
        } else if (path) {
            usageError("info", CliFailure::MoreThanOneFile);
        } else {
            path = arg;
        }
    }
    if (!path)
        usageError("info", CliFailure::MissingInput);
    NamedInput input(*path);
    printInfo(bytesToPicture(readPngFile(input)));
    flushStandardOutput();
    return 0;
}

int runHelp(std::span<const std::string>) {
    printHelp(stdout);
    return 0;
}

constexpr CliCommand Commands[] = {
    {"encode",
     "encode [--wrap | --data-uri] FILE|-\n"
     "    Write the Base64 text of the file's exact bytes to standard output as\n"
     "    one line and a newline. --wrap: lines of 76 characters, each full line\n"
     "    ended by CR LF, no newline added. --data-uri: a data: URI whose media\n"
     "    type is found from the file's first bytes.",
     runEncode},
    {"decode",
     "decode [--raw] [FILE|-] -o OUT\n"
     "    Decode Base64 text (standard input when no FILE is given) into a PNG\n"
     "    picture and write it anew to OUT, which appears whole or not at all.\n"
     "    Blanks, line breaks and every other character outside the Base64\n"
     "    alphabet are ignored; a leading data:image/png;base64, is skipped.\n"
     "    Bytes that are not a PNG picture are refused with the reader's message.\n"
     "    --raw: write the decoded bytes unchanged, once the reader accepted them.",
     runDecode},
    {"info",
     "info FILE|-\n"
     "    Show a PNG file's header fields and the chunks it was read with.",
     runInfo},
    {"--help", "--help\n    Show this help.", runHelp},
};

void printHelp(std::FILE* to) {
    std::fputs("Usage: pngb64 COMMAND [OPTIONS]\n\n"
               "Turns files into Base64 text and Base64 text back into files.\n\nCommands:\n",
               to);
    for (const CliCommand& command : Commands)
        std::fprintf(to, "  %.*s\n", int(command.usage.size()), command.usage.data());
    std::fputs("\nExit status: 0 on success, 1 when a file cannot be read or written or is\n"
               "not a PNG picture, 2 for a wrong command line.\n",
               to);
}

} // namespace

namespace {
int report(std::string_view message, int status) {
    std::fflush(stdout);
    std::fprintf(stderr, "pngb64: %.*s\n", static_cast<int>(message.size()), message.data());
    return status;
}
} // namespace

std::span<const CliCommand> cliCommands() {
    return Commands;
}

int runCommandLine(std::span<const std::string> args) {
    try {
        if (args.empty()) {
            printHelp(stderr);
            return 2;
        }
        if (args[0] == "-h")
            return runHelp({});
        for (const CliCommand& command : Commands) {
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
