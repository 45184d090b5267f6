#pragma once
// The memory-access adapter: a component that owns one event stream and
// publishes its events, so that a form can serve "memory:" URLs (the URL
// names the stream: MemoryURL(adapter.Stream())).

#include "FFBaseComponent.h"
#include "MemoryProtocol.h"

#include <memory>
#include <string>

namespace orivant::media {

class TMemoryAccessAdapter : public TFFBaseComponent {
public:
    TMemoryAccessAdapter();
    ~TMemoryAccessAdapter() override;

    std::string_view ClassName() const override { return "TMemoryAccessAdapter"; }

    // The owned stream; it lives as long as the adapter.
    TCustomEventStream& Stream() const { return *FStream; }

    bool Opened() const { return FStream->Opened(); }
    void* URLContext() const { return FStream->URLContext(); }
    std::string PrivateData() const { return FStream->PrivateData(); }
    int Flags() const { return FStream->Flags(); }
    // Free for the application.
    void* UserData() const { return FData; }
    void SetUserData(void* value) { FData = value; }

    bool TriggerEventInMainThread() const { return FStream->TriggerEventInMainThread(); }
    void SetTriggerEventInMainThread(bool value) { FStream->SetTriggerEventInMainThread(value); }

    const TStreamOpenEvent& OnOpen() const { return FStream->OnOpen(); }
    const TStreamNotifyEvent& OnClose() const { return FStream->OnClose(); }
    const TStreamReadEvent& OnRead() const { return FStream->OnRead(); }
    const TStreamWriteEvent& OnWrite() const { return FStream->OnWrite(); }
    const TStreamSeekEvent& OnSeek() const { return FStream->OnSeek(); }
    void SetOnOpen(TStreamOpenEvent handler) { FStream->SetOnOpen(std::move(handler)); }
    void SetOnClose(TStreamNotifyEvent handler) { FStream->SetOnClose(std::move(handler)); }
    void SetOnRead(TStreamReadEvent handler) { FStream->SetOnRead(std::move(handler)); }
    void SetOnWrite(TStreamWriteEvent handler) { FStream->SetOnWrite(std::move(handler)); }
    void SetOnSeek(TStreamSeekEvent handler) { FStream->SetOnSeek(std::move(handler)); }

private:
    std::unique_ptr<TCustomEventStream> FStream;
    void* FData = nullptr;
};

}  // namespace orivant::media
