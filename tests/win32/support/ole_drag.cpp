/*
 * Runs a complete OLE drag inside the test's own thread. A data object holds one format as raw
 * bytes, and a drag source decides from the feedback it has gathered when the drag ends. drag_to
 * places the cursor, hands both to DoDragDrop and returns what came of it; a recording target can
 * stand at the other end. The source and the recording target keep references to vectors owned
 * elsewhere, so those vectors must outlive them.
 */
#include "tests/win32/support/ole_drag.hpp"

#include <shlobj.h>

#include <cstring>
#include <utility>

TIVALONA_COM_IID(IDataObject)
TIVALONA_COM_IID(IDropSource)

namespace shell::win32_test {

namespace {

using host::win32::ComObject;

// A bound for a drag whose target never answers, so a fault fails the test
// rather than hanging it.
constexpr int kMostQueries = 200;

// One format, rendered afresh for each caller, who frees it.
class OneFormatData final : public ComObject<IDataObject> {
 public:
  // The bytes must already have the exact memory layout the format calls for, terminators
  // included, since GetData copies them out unchanged.
  OneFormatData(CLIPFORMAT format, std::string bytes) : format_(format), bytes_(std::move(bytes)) {}

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* wanted, STGMEDIUM* medium) override {
    if (!medium) return E_POINTER;
    // The checks of QueryGetData come first, so a wrong format or medium is refused before memory
    // is allocated and the medium stays untouched.
    if (HRESULT fits = QueryGetData(wanted); fits != S_OK) return fits;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
    if (!memory) return E_OUTOFMEMORY;
    std::memcpy(GlobalLock(memory), bytes_.data(), bytes_.size());
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    // With no release object, ReleaseStgMedium frees the block itself, which makes the receiver
    // its owner.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* wanted) override {
    if (!wanted) return E_POINTER;
    if (wanted->cfFormat != format_) return DV_E_FORMATETC;
    if (!(wanted->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    // The single entry offered must agree with what QueryGetData accepts, or a target would choose
    // a format that GetData then refuses.
    FORMATETC format{format_, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &format, out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  CLIPFORMAT format_;
  std::string bytes_;
};

// Goes on while no target has answered, then drops or gives up.
class DropSource final : public ComObject<IDropSource> {
 public:
  DropSource(bool drop, std::vector<DWORD>& feedback) : drop_(drop), feedback_(feedback) {}

  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override {
    // The key state and Escape are ignored. The count rises only while feedback is empty: queries
    // 1 to 199 continue the drag, and the 200th ends it even though no target answered.
    if (feedback_.empty() && ++queries_ < kMostQueries) return S_OK;
    return drop_ ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
    feedback_.push_back(effect);
    // Any effect ends the wait, DROPEFFECT_NONE included, so a refusal counts as an answer too.
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }

 private:
  bool drop_;
  std::vector<DWORD>& feedback_;
  int queries_ = 0;
};

class RecordingDropTarget final : public ComObject<IDropTarget> {
 public:
  explicit RecordingDropTarget(std::vector<std::string>& seen) : seen_(seen) {}
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    return note("enter", effect);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    return note("over", effect);
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return note("leave", nullptr); }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    return note("drop", effect);
  }

 private:
  HRESULT note(const char* what, DWORD* effect) {
    // Repeated moves over the target say nothing new.
    if (seen_.empty() || seen_.back() != what) seen_.emplace_back(what);
    // Copy is answered whatever effects the source allows; DragLeave has no effect to fill in and
    // passes null.
    if (effect) *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  std::vector<std::string>& seen_;
};

}  // namespace

ComPtr<IDataObject> file_data(const std::vector<std::wstring>& paths) {
  // DROPFILES, then the paths in UTF-16, each ended by a NUL, and one NUL more.
  DROPFILES header{};
  // The paths start right behind the header, so the offset is the header's own size.
  header.pFiles = sizeof header;
  header.fWide = TRUE;
  std::wstring list;
  // Two paths A and B become A NUL B NUL NUL; the empty entry at the end is how a reader finds the
  // end of the list.
  for (const std::wstring& path : paths) list += path + L'\0';
  list += L'\0';
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(wchar_t));
  return ComPtr<IDataObject>::adopt(new OneFormatData(CF_HDROP, std::move(bytes)));
}

ComPtr<IDataObject> text_data(const std::wstring& text) {
  // One character more than size() takes in the terminating NUL that CF_UNICODETEXT requires.
  std::string bytes(reinterpret_cast<const char*>(text.c_str()),
                    (text.size() + 1) * sizeof(wchar_t));
  return ComPtr<IDataObject>::adopt(new OneFormatData(CF_UNICODETEXT, std::move(bytes)));
}

DragOutcome drag_to(POINT at, IDataObject* data, bool drop) {
  DragOutcome outcome;
  SetCursorPos(at.x, at.y);
  auto source = ComPtr<IDropSource>::adopt(new DropSource(drop, outcome.feedback));
  // DoDragDrop runs its own message loop and returns when the source ends the drag, so the
  // reference to outcome.feedback is used only while outcome lives.
  outcome.result = DoDragDrop(data, source.get(),
                              DROPEFFECT_COPY | DROPEFFECT_LINK | DROPEFFECT_MOVE, &outcome.effect);
  return outcome;
}

ComPtr<IDropTarget> recording_drop_target(std::vector<std::string>& seen) {
  return ComPtr<IDropTarget>::adopt(new RecordingDropTarget(seen));
}

}  // namespace shell::win32_test
