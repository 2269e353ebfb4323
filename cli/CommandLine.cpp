#include "CommandLine.h"

#include "Base64.h"
#include "DataUri.h"
#include "FileStreams.h"
#include "MediaType.h"
#include "PngWriter.h"
#include "TPngImage.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <vector>

namespace {

constexpr int UsageError = 2;

// Pieces that stay in memory whatever the input's size. The encoder's piece is
// a whole number of 76-column lines (57 bytes each), so that the pieces' texts
// put one after the other are the text of the whole input.
constexpr std::size_t EncodePiece = std::size_t(LineBytes) * 16384;
constexpr std::size_t DecodePiece = std::size_t(1) << 20;

[[noreturn]] void usageError(std::string_view command, const std::string& message) {
    throw CliError(std::string(command) + ": " + message + "\nTry 'pngb64 --help'.", UsageError);
}

bool isOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

void printHelp(std::FILE* to);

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
            usageError("encode", "unknown option '" + arg + "'");
        } else if (path) {
            usageError("encode", "more than one input file");
        } else {
            path = arg;
        }
    }
    if (!path)
        usageError("encode", "missing input file (use - for standard input)");
    if (wrap && dataUri)
        usageError("encode", "--wrap and --data-uri cannot be used together");

    InputFile input(*path);
    std::vector<char> piece(EncodePiece);
    std::string text;
    bool first = true;
    for (;;) {
        const std::size_t got = input.readFull(piece.data(), piece.size());
        if (first && dataUri) {
            const auto* head = reinterpret_cast<const unsigned char*>(piece.data());
            const std::string prefix =
                "data:" + std::string(sniffMediaType(head, got)) + ";base64,";
            writeStdout(prefix.data(), prefix.size());
        }
        first = false;
        const auto size = static_cast<std::int64_t>(got);
        text.resize(static_cast<std::size_t>(encodedLength(size, wrap)));
        if (wrap)
            encodeBase64WrappedInto(piece.data(), size, text.data());
        else
            encodeBase64LineInto(piece.data(), size, text.data());
        writeStdout(text.data(), text.size());
        if (got < piece.size())
            break;
    }
    if (!wrap)
        writeStdout("\n", 1);
    flushStdout();
    return 0;
}

// --- decode -------------------------------------------------------------------

bool isBlank(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 32)
            return false;
    return true;
}

// The bytes that the whole input's Base64 text encodes, a leading
// data:image/png;base64, skipped. The text is read in pieces, so memory holds
// the decoded bytes and one piece.
std::vector<std::uint8_t> decodeInput(InputFile& input) {
    std::vector<char> piece(DecodePiece);
    std::vector<std::uint8_t> bytes;
    const std::uint64_t size = input.sizeHint();
    // Each piece asks for a few bytes of room beyond what it yields.
    if (size > 0 && size < std::uint64_t(INT64_MAX / 2))
        bytes.reserve(static_cast<std::size_t>(maxDecodedLength(std::int64_t(size))) + 16);
    Base64ChunkDecoder decoder;
    bool lookForPrefix = true;
    for (;;) {
        const std::size_t got = input.readFull(piece.data(), piece.size());
        std::string_view text(piece.data(), got);
        if (lookForPrefix) {
            // A prefix cut by the end of this piece is not found; it would have
            // to follow a megabyte of blanks.
            const std::size_t prefix = pngDataUriPrefixLength(text);
            text.remove_prefix(prefix);
            lookForPrefix = prefix == 0 && isBlank(text);
        }
        decoder.decode(text, bytes);
        if (got < piece.size())
            break;
    }
    decoder.finish(bytes);
    return bytes;
}

void writePicture(AtomicOutputFile& out, const TPngImage& picture) {
    PngWriter(picture).write(
        [&out](const std::uint8_t* data, std::size_t size) { out.write(data, size); });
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
                usageError("decode", "-o needs a file name");
            output = args[++i];
        } else if (!optionsDone && isOption(arg)) {
            usageError("decode", "unknown option '" + arg + "'");
        } else if (path) {
            usageError("decode", "more than one input file");
        } else {
            path = arg;
        }
    }
    if (!output)
        usageError("decode", "missing -o OUT");

    InputFile input(path.value_or("-"));
    const std::vector<std::uint8_t> bytes = decodeInput(input);
    // The reader has the last word, also for --raw: what is not a PNG picture
    // never reaches the output, and the output is opened only after it spoke.
    TPngImage picture;
    picture.loadFromMemory(bytes);
    AtomicOutputFile out(*output);
    if (raw)
        out.write(bytes.data(), bytes.size());
    else
        writePicture(out, picture);
    out.commit();
    return 0;
}

// --- info ---------------------------------------------------------------------

std::vector<std::uint8_t> readAll(InputFile& input) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(input.sizeHint()) + 1);
    std::size_t done = 0;
    for (;;) {
        const std::size_t got =
            input.readFull(reinterpret_cast<char*>(bytes.data()) + done, bytes.size() - done);
        done += got;
        if (done < bytes.size())
            break;
        bytes.resize(bytes.size() * 2);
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
            usageError("info", "unknown option '" + arg + "'");
        } else if (path) {
            usageError("info", "more than one input file");
        } else {
            path = arg;
        }
    }
    if (!path)
        usageError("info", "missing input file (use - for standard input)");
    InputFile input(*path);
    TPngImage picture;
    picture.loadFromMemory(readAll(input));
    printInfo(picture);
    flushStdout();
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

std::span<const CliCommand> cliCommands() {
    return Commands;
}

int runCommandLine(std::span<const std::string> args) {
    try {
        if (args.empty()) {
            printHelp(stderr);
            return UsageError;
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
        throw CliError("unknown command '" + args[0] + "'\nTry 'pngb64 --help'.", UsageError);
    } catch (const CliError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "pngb64: %s\n", error.what());
        return error.exitCode();
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fputs("pngb64: Out of memory\n", stderr);
        return 1;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "pngb64: %s\n", error.what());
        return 1;
    }
}
