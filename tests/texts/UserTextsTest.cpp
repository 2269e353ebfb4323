// Every text the product shows a user, spelled out once more here, byte for
// byte, against the one table each layer keeps. A typo in a table fails here;
// the other tests check which kind of failure happens, not its words.

#include "CliError.h"
#include "ClipboardError.h"
#include "PictureError.h"
#include "PngErrors.h"
#include "SysError.h"
#include "Texts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// The loop pins the templates as the table keeps them, with the places %1 and %2 still unfilled.
// The last check goes through SysError instead and pins how the details land in those places. A
// text that is changed on purpose has to be changed here and in its table together.
TEST(UserTexts, SystemFailures) {
    // Only the kinds listed here are checked, so a new SysFailure needs a row added by hand.
    // Holding the texts as string_view makes the comparison one of characters; two plain char
    // pointers under EXPECT_EQ would be compared by address.
    const std::pair<SysFailure, std::string_view> rows[] = {
        {SysFailure::OutOfMemory, "Out of memory"},
        {SysFailure::CannotOpen, "Cannot open file \"%1\". %2"},
        {SysFailure::CannotCreate, "Cannot create file \"%1\". %2"},
        {SysFailure::ReadFailed, "Stream read error"},
        {SysFailure::WriteFailed, "Stream write error"},
        {SysFailure::FileTooLarge,
         "File \"%1\" is larger than the limit of 1 GiB (1073741824 bytes) and cannot be encoded"},
    };
    // EXPECT rather than ASSERT, so one wrong text does not hide the others in the same run.
    for (const auto& [kind, text] : rows)
        EXPECT_EQ(sysText(kind), text);
    // The details fill the places in order, the path for %1 and the system's reason for %2. The
    // quotes and the full stop after the path come from the template; nothing is added after the
    // reason.
    EXPECT_STREQ(SysError(SysFailure::CannotCreate, "/tmp/a.png", "Permission denied").what(),
                 "Cannot create file \"/tmp/a.png\". Permission denied");
}

// Besides the table, this pins the one text that is completed with a detail from the decoder, and
// a detail that is a constant of its own.
TEST(UserTexts, PngReaderRejections) {
    // Adjacent literals join with nothing between them, so a space at a seam is part of the text
    // and must survive any rewrapping of a row. The \r\n in the IhdrNotFirst and
    // InvalidCompressedData rows is part of the text too.
    const std::pair<PngFailure, std::string_view> rows[] = {
        {PngFailure::InvalidHeader,
         "The file being read is not a valid \"Portable Network Graphics\" image because it "
         "contains an invalid header. This file may be corrupted, try obtaining it again"},
        {PngFailure::IhdrNotFirst, "This \"Portable Network Graphics\" image is not supported or "
                                   "it might be invalid.\r\n(IHDR chunk is not the first)"},
        {PngFailure::IhdrCorrupted,
         "The \"Portable Network Graphics\" image could not be loaded because one of its main "
         "piece of data (ihdr) might be corrupted"},
        {PngFailure::SizeTooLarge,
         "This \"Portable Network Graphics\" image is not supported because either its width or "
         "height exceeds the maximum size of 65535 pixels."},
        {PngFailure::UnknownCompression,
         "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme "
         "which could not be decoded."},
        {PngFailure::UnknownInterlace, "This \"Portable Network Graphics\" image uses an unknown "
                                       "interlace scheme which could not be decoded."},
        {PngFailure::CrcError, "This \"Portable Network Graphics\" image is not valid because it "
                               "contains invalid pieces of data (crc error)"},
        {PngFailure::UnknownCritical, "This \"Portable Network Graphics\" image contains an "
                                      "unknown critical part which could not be decoded."},
        {PngFailure::MissingImageParts, "This \"Portable Network Graphics\" image is invalid "
                                        "because it has missing image parts."},
        {PngFailure::InvalidCompressedData,
         "Could not decompress the image because it contains invalid compressed data.\r\n"
         " Description: "},
        {PngFailure::InvalidPalette,
         "The \"Portable Network Graphics\" image contains an invalid palette."},
        {PngFailure::UnexpectedEnd, "This \"Portable Network Graphics\" image is invalid because "
                                    "the decoder found an unexpected end of the file."},
        {PngFailure::NoImageData, "This \"Portable Network Graphics\" image contains no data."},
        {PngFailure::TooManyPixels, "This \"Portable Network Graphics\" image is too large: its "
                                    "pixels would need more than 1 GiB of memory."},
        {PngFailure::EmptyImage, "The picture is empty: there is nothing to save."},
        {PngFailure::InternalError, "The picture could not be saved because of an internal "
                                    "error in its compression."},
    };
    for (const auto& [kind, text] : rows)
        EXPECT_EQ(pngText(kind), text);
    // This text has no %1. It ends in "Description: " with a trailing space, and the detail is put
    // straight behind it, so a table entry that lost the space would run the two together.
    EXPECT_STREQ(PngError(PngFailure::InvalidCompressedData, "invalid block type").what(),
                 "Could not decompress the image because it contains invalid compressed data.\r\n"
                 " Description: invalid block type");
    // A constant outside the PngFailure table, so the loop above does not reach it.
    EXPECT_STREQ(pngInvalidFilterTypeDetail, "invalid row filter type");
}

// No exception is built here, so the texts are pinned with their places unfilled. The extension
// text already has the dot before %1: the value to fill in is jpg, which gives (.jpg), and a value
// with its own dot would show two.
TEST(UserTexts, PictureLoaders) {
    const std::pair<PictureFailure, std::string_view> rows[] = {
        {PictureFailure::UnknownExtension, "Unknown picture file extension (.%1)"},
        {PictureFailure::BitmapNotValid, "Bitmap image is not valid"},
        {PictureFailure::IconNotValid, "Icon image is not valid"},
        {PictureFailure::TiffNotValid, "TIFF image is not valid"},
        {PictureFailure::MetafileNotValid, "Metafile is not valid"},
        {PictureFailure::PictureTooLarge,
         "Picture is too large to show: %1 x %2 pixels need more than 1 GiB of memory"},
        {PictureFailure::IconReaderMissing,
         "Icon images cannot be read: the Qt image format plugin for ICO is not installed (it "
         "comes with Qt's GUI library, package libqt6gui6)"},
        {PictureFailure::TiffReaderMissing,
         "TIFF images cannot be read: the Qt image format plugin for TIFF is not installed "
         "(package qt6-image-formats-plugins)"},
    };
    for (const auto& [kind, text] : rows)
        EXPECT_EQ(pictureText(kind), text);
}

// The Korean texts and the multiplication sign are compared as bytes in narrow strings. They match
// only while this file and the table are compiled with the same encoding for such strings.
TEST(UserTexts, TheWindow) {
    // Three of these rows have places to fill. Caption and CannotOpenClipboard are checked once
    // more below with their values in; PictureToolTip, with its five places over three lines, is
    // pinned as a template only.
    const std::pair<WindowText, std::string_view> rows[] = {
        {WindowText::Caption, "PNG Image Base64 Encoder / Decoder (%1)"},
        {WindowText::EncoderImage, "Encoder Image"},
        {WindowText::DecoderImage, "Decoder Image"},
        {WindowText::Base64String, "Base64 String :"},
        {WindowText::ClipBoardCopy, "ClipBoard copy"},
        {WindowText::Encoder, "Encoder (Image to Base64)"},
        {WindowText::Decoder, "Decoder (Image to Base64)"},
        {WindowText::DecoderImageSave, "Decoder Image save"},
        {WindowText::FileFilterName, "PNG graphics from DevExpress"},
        {WindowText::NoText, "Base64 문자열이 없습니다."},
        {WindowText::NotPng, "오류!!! PNG Base64 문자열이 맞는지 확인해주세요."},
        {WindowText::NothingHeld, "Decoder Image 가 없습니다."},
        {WindowText::NoPictureOnClipboard, "클립보드에 그림이 없습니다."},
        {WindowText::CannotOpenClipboard, "Cannot open clipboard: %1"},
        {WindowText::OutOfResources, "Out of system resources"},
        {WindowText::UnknownError, "Unknown error"},
        {WindowText::PastePicture, "Paste picture"},
        {WindowText::CopyPicture, "Copy picture"},
        {WindowText::CopyAsDataUri, "Copy as data URI"},
        {WindowText::CopyAsHtml, "Copy as HTML <img>"},
        {WindowText::CopyAsCss, "Copy as CSS url()"},
        {WindowText::CopyAsMarkdown, "Copy as Markdown image"},
        {WindowText::EncodeOptimized, "Encode optimized"},
        {WindowText::DraggedFileName, "Decoder Image.png"},
        {WindowText::PictureToolTip, "%1\n%2 \u00d7 %3 pixels\n%4, Base64 text of %5"},
    };
    for (const auto& [kind, text] : rows)
        EXPECT_EQ(windowText(kind), text);
    // The Caption row with %1 filled in. The function takes no argument, so the address comes from
    // the code under test and this line holds it to one spelling.
    EXPECT_EQ(mainWindowCaption(),
              "PNG Image Base64 Encoder / Decoder (https://github.com/pngbase64/pngbase64)");
    // The pattern is kept apart from FileFilterName. The dialogs take the two as one string, the
    // name followed by the pattern in brackets.
    EXPECT_STREQ(fileFilterPattern, "*.png");
    // The clipboard's exceptions must say the same as the window's rows: this one is
    // CannotOpenClipboard with the reason in %1.
    EXPECT_STREQ(ClipboardError(ClipboardFailure::CannotOpen, "Access is denied").what(),
                 "Cannot open clipboard: Access is denied");
    // Built without a detail, because this text has no place for one.
    EXPECT_STREQ(ClipboardError(ClipboardFailure::OutOfResources).what(),
                 "Out of system resources");
}

// The error report adds a full stop after any last character above it (code 46).
TEST(UserTexts, ErrorReportFullStopRule) {
    // The last characters r (114), 7 (55) and the slash (47) lie above 46 and get a full stop; the
    // closing bracket (41), the comma (44) and the full stop itself do not. An empty message has
    // no last character to look at and must stay empty. The Korean row ends in a UTF-8 byte above
    // 127, which read as a signed char would be negative and lose its full stop.
    const std::pair<const char*, const char*> rows[] = {
        {"Stream read error", "Stream read error."},
        {"Unknown picture file extension (.jpg)", "Unknown picture file extension (.jpg)"},
        {"Ends in a full stop.", "Ends in a full stop."},
        {"Ends in a comma,", "Ends in a comma,"},
        {"Ends in a slash/", "Ends in a slash/."},
        {"7", "7."},
        {"", ""},
        {"그림", "그림."},
    };
    for (const auto& [message, shown] : rows)
        EXPECT_EQ(errorReportText(message), shown);
}

// The loop pins the bare messages; the CliError checks after it pin what is put around them and
// the exit code that goes with the kind of failure.
TEST(UserTexts, CommandLine) {
    const std::pair<CliFailure, std::string_view> rows[] = {
        {CliFailure::UnknownCommand, "unknown command '%1'"},
        {CliFailure::UnknownOption, "unknown option '%1'"},
        {CliFailure::MoreThanOneFile, "more than one input file"},
        {CliFailure::MissingInput, "missing input file (use - for standard input)"},
        {CliFailure::MissingOutput, "missing -o OUT"},
        {CliFailure::NeedsFileName, "%1 needs a file name"},
        {CliFailure::WrapAndDataUri, "--wrap and --data-uri cannot be used together"},
        {CliFailure::CannotOpen, "cannot open %1: %2"},
        {CliFailure::CannotRead, "cannot read %1: %2"},
        {CliFailure::CannotWrite, "cannot write %1: %2"},
        {CliFailure::TooLarge, "cannot read %1: larger than the limit of 1 GiB (1073741824 bytes)"},
        {CliFailure::CannotWriteOutput, "cannot write to standard output: %1"},
    };
    for (const auto& [kind, text] : rows)
        EXPECT_EQ(cliText(kind), text);
    // The command goes in front with a colon, the option fills %1 inside the quotes of the
    // template, and the hint at --help follows on a line of its own.
    const CliError usage(CliFailure::UnknownOption, "encode", {"--bogus"});
    EXPECT_STREQ(usage.what(), "encode: unknown option '--bogus'\nTry 'pngb64 --help'.");
    // Scripts can tell the two apart: wrong usage ends with 2, a file that cannot be read with 1.
    EXPECT_EQ(usage.exitCode(), 2);
    // The command name is empty here, and the name x brings its own quotes because the CannotRead
    // template has none around %1.
    EXPECT_EQ(CliError(CliFailure::CannotRead, {}, {"'x'", "Is a directory"}).exitCode(), 1);
}
