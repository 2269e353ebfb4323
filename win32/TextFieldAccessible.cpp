/*
 * Answers accessibility queries for a text field by wrapping the system's standard client object
 * in a COM object of its own. Requests for the value, role and state are handled here, the value
 * and the read-only flag coming live from the source behind a shared link; the rest is forwarded
 * to the standard object. The entry function at the end creates both objects, packs the wrapper
 * into a message result and drops its own reference, after which the client's references decide
 * how long the wrapper lives.
 */
#include "TextFieldAccessible.h"

#include <oleacc.h>

#include <atomic>
#include <utility>

namespace {

// The type is tested first because lVal holds a meaningful number only under VT_I4. CHILDID_SELF
// is 0, so a VT_I4 child of 1 is refused, as is an empty VARIANT.
bool isSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The length is passed explicitly, so zero characters inside the text survive. Empty text still
// gives a non-null BSTR, which lets get_accValue read null as a failed allocation.
BSTR makeBstr(std::u16string_view text) {
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), UINT(text.size()));
}

// The standard client object with the field's role, state and value. Every
// other question goes to the standard object.
class FieldAccessible final : public IAccessible, public IOleWindow {
public:
    // Takes over the caller's reference to `standard` without an AddRef; the destructor gives it
    // back.
    FieldAccessible(HWND window, IAccessible* standard, std::shared_ptr<AccessibleLink> link)
        : window_(window)
        , standard_(standard)
        , link_(std::move(link)) {}

    // A copy would release the same standard object a second time.
    FieldAccessible(const FieldAccessible&) = delete;
    FieldAccessible& operator=(const FieldAccessible&) = delete;

    // ---- IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        // Both bases derive from IUnknown, so a plain conversion to it would be ambiguous. Going
        // through IAccessible each time also gives COM the one fixed IUnknown pointer by which it
        // tells objects apart.
        if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible))
            *out = static_cast<IAccessible*>(this);
        else if (id == __uuidof(IOleWindow))
            *out = static_cast<IOleWindow*>(this);
        else
            return (*out = nullptr, E_NOINTERFACE);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the members are gone after `delete this`. The
        // atomic decrement lets just one thread see 0.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    // ---- IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // ---- IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override {
        return standard_->Invoke(member, id, locale, flags, params, result, exception, argError);
    }

    // ---- IAccessible: ours
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (value == nullptr)
            return E_POINTER;
        *value = nullptr;
        // The output is already null here, so a caller that frees it after any of the failures
        // below does no harm.
        if (!isSelf(child))
            return E_INVALIDARG;
        // A client may hold this object for as long as it likes. The shared link stays readable
        // all that time, and a null source in it is reported as a lost connection.
        AccessibleFieldSource* source = link_->source;
        if (source == nullptr)
            return CO_E_OBJNOTCONNECTED;
        *value = makeBstr(source->accessibleValue());
        return *value != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        if (!isSelf(child))
            return E_INVALIDARG;
        AccessibleFieldSource* source = link_->source;
        if (source == nullptr)
            return CO_E_OBJNOTCONNECTED;
        // A null BSTR counts as empty text. The length comes from the BSTR itself, not from a
        // search for a terminator, so embedded zeros reach the source.
        const std::u16string_view text(reinterpret_cast<const char16_t*>(value),
                                       value != nullptr ? SysStringLen(value) : 0);
        return source->setAccessibleValue(text) ? S_OK : E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (role == nullptr)
            return E_POINTER;
        // Unlike the value methods, a child other than the field itself is not an error here: the
        // standard object decides.
        if (!isSelf(child))
            return standard_->get_accRole(child, role);
        VariantInit(role);
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_TEXT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        const HRESULT result = standard_->get_accState(child, state);
        // The flag is added with OR to keep what the standard object found: focused and focusable,
        // 0x100004, becomes 0x100044 when read-only. With no source the standard state is returned
        // unchanged.
        if (SUCCEEDED(result) && isSelf(child) && state->vt == VT_I4) {
            AccessibleFieldSource* source = link_->source;
            if (source != nullptr && source->isReadOnly())
                state->lVal |= STATE_SYSTEM_READONLY;
        }
        return result;
    }

    // ---- IAccessible: the standard object's
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        // The forwarders from here on don't consult the link, so they go on passing calls when the
        // source is null. Child ids are handed over unchecked.
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        return standard_->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return standard_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return standard_->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
        return standard_->get_accHelp(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
        return standard_->get_accKeyboardShortcut(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return standard_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
        return standard_->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return standard_->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return standard_->put_accName(child, name);
    }

private:
    // Private, so that the object can't live on the stack or be deleted from outside; Release is
    // the way to end it.
    ~FieldAccessible() { standard_->Release(); }

    HWND window_;
    IAccessible* standard_; // owned: one reference
    std::shared_ptr<AccessibleLink> link_;
    // Starts at 1 for the creator, which must call Release once itself.
    std::atomic<ULONG> references_{1};
};

} // namespace

// Returns the encoded reference to a new wrapper, or 0 when no object can be given. `wParam` is
// passed through unchanged, as LresultFromObject needs the value that came with WM_GETOBJECT.
LRESULT accessibleFieldObject(HWND window, WPARAM wParam, std::shared_ptr<AccessibleLink> link) {
    IAccessible* standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, LONG(OBJID_CLIENT), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&standard))) ||
        standard == nullptr)
        return 0;
    auto* object = new FieldAccessible(window, standard, std::move(link));
    const LRESULT result =
        LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
    // Must follow LresultFromObject, which takes the references it needs. If that call failed,
    // this was the last reference, and the wrapper goes together with the standard object and its
    // share of the link.
    object->Release();
    // LresultFromObject reports failure as a negative error code, which must not be passed on as
    // if it were an object.
    return result < 0 ? 0 : result;
}
