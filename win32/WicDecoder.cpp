#include "WicDecoder.h"

#include "LargeBuffer.h"
#include "PictureLimits.h"
#include "SysError.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <utility>

using Microsoft::WRL::ComPtr;

namespace {

// COM on the calling thread for as long as the scope lives. A thread that
// already has an apartment keeps it (CoInitializeEx answers S_FALSE, or
// RPC_E_CHANGED_MODE for the other kind); every call that succeeded is
// balanced by one CoUninitialize, as COM requires.
class ComScope {
public:
    ComScope()
        : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (initialised_)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialised_;
};

// False when WIC could not do the step; running out of memory is not a
// verdict on the file, so it is raised as such.
bool succeeded(HRESULT result) {
    if (result == E_OUTOFMEMORY)
        throw SysError(SysFailure::OutOfMemory);
    return SUCCEEDED(result);
}

ComPtr<IWICImagingFactory> createFactory() {
    ComPtr<IWICImagingFactory> factory;
    // CLSID_WICImagingFactory1 is the factory every Windows since Vista has.
    if (!succeeded(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(&factory))))
        return nullptr;
    return factory;
}

// The decoder WIC picks for the bytes, when it is the one for `container`.
ComPtr<IWICBitmapDecoder> createDecoder(IWICImagingFactory& factory,
                                        std::span<const std::uint8_t> bytes,
                                        const GUID& container) {
    ComPtr<IWICStream> stream;
    if (!succeeded(factory.CreateStream(&stream)))
        return nullptr;
    // WIC only reads through the stream; the file limit keeps the size in a DWORD.
    if (!succeeded(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                                static_cast<DWORD>(bytes.size()))))
        return nullptr;
    ComPtr<IWICBitmapDecoder> decoder;
    if (!succeeded(factory.CreateDecoderFromStream(stream.Get(), nullptr,
                                                   WICDecodeMetadataCacheOnDemand, &decoder)))
        return nullptr;
    GUID found{};
    if (!succeeded(decoder->GetContainerFormat(&found)) || !IsEqualGUID(found, container))
        return nullptr;
    return decoder;
}

// WIC converts every format to BGRA; Picture's rows are RGBA.
void swapRedAndBlue(LargeBuffer& pixels) {
    std::uint8_t* p = pixels.data();
    for (std::uint8_t* end = p + pixels.size(); p != end; p += 4)
        std::swap(p[0], p[2]);
}

Picture copyFrame(IWICImagingFactory& factory, IWICBitmapFrameDecode& frame) {
    UINT width = 0;
    UINT height = 0;
    if (!succeeded(frame.GetSize(&width, &height)) || width == 0 || height == 0)
        return {};
    checkPixelBudget(width, height);
    ComPtr<IWICFormatConverter> converter;
    if (!succeeded(factory.CreateFormatConverter(&converter)) ||
        !succeeded(converter->Initialize(&frame, GUID_WICPixelFormat32bppBGRA,
                                         WICBitmapDitherTypeNone, nullptr, 0.0,
                                         WICBitmapPaletteTypeCustom)))
        return {};
    // The pixel budget keeps the stride and the size within a UINT.
    const UINT stride = width * 4;
    LargeBuffer pixels(std::size_t{stride} * height);
    if (!succeeded(converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()),
                                         pixels.data())))
        return {};
    swapRedAndBlue(pixels);
    return Picture::fromRgba(width, height, std::move(pixels));
}

} // namespace

Picture decodeWithWic(std::span<const std::uint8_t> bytes, const GUID& container) {
    const ComScope com;
    const ComPtr<IWICImagingFactory> factory = createFactory();
    if (!factory)
        return {};
    const ComPtr<IWICBitmapDecoder> decoder = createDecoder(*factory.Get(), bytes, container);
    if (!decoder)
        return {};
    ComPtr<IWICBitmapFrameDecode> frame;
    if (!succeeded(decoder->GetFrame(0, &frame)))
        return {};
    return copyFrame(*factory.Get(), *frame.Get());
}
