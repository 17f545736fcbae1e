// Test support: the fake of a slot record, made from the record's list. A fake holds one hook
// per slot; a hook given a function (a lambda, or a real function) is bound, counts its calls and
// forwards them; Bind() binds it without a function (it counts and answers zero), Unbind() empties
// it again. Install() puts the bound slots over whatever the providers installed, for the fake's
// life (InstallAlone(): every other slot reads as empty too; call it again after a change of the
// hooks); the fake's end restores the providers' record.
//
//     SLOTS_FAKE(Game, GameSlots, GAME_SLOTS);    // declares GameSlotsFake
//     GameSlotsFake tSlots;
//     tSlots.pfGetFirstMapId = [] { return (int32)4; };
//     tSlots.Install();
//
// One fake of a record at a time. Fakes of one record in several files of a test binary, each in
// a namespace of the file's own (an anonymous one will do), are each their own.
#pragma once

#include <functional>

#include "base/slots.h"

template <typename F>
struct SlotHook;
template <typename R, typename... A>
struct SlotHook<R(A...)> {
    std::function<R(A...)> tCall;
    int nCalls = 0;
    bool isBound = false;
    SlotHook& operator=(std::function<R(A...)> t) {
        tCall = std::move(t);
        isBound = true;
        return *this;
    }
    void Bind() { isBound = true; }
    void Unbind() {
        tCall = nullptr;
        isBound = false;
    }
    R operator()(A... tArgs) {
        nCalls++;
        if (tCall) return tCall(tArgs...);
        return R();
    }
};

#define SLOTFAKE_HOOK(zName, zEmpty, ...) SlotHook<__VA_ARGS__> zName;
// The plain function a bound slot holds: it calls the hook of the fake installed. Its template
// names the fake's type itself, so each fake type has functions of its own: a fake of the same
// record in another file (in a namespace of its own there) keeps its own functions and its own
// installed fake.
template <typename F>
struct SlotCaller;
template <typename R, typename... A>
struct SlotCaller<R(A...)> {
    template <typename Fake, SlotHook<R(A...)> Fake::*M>
    static R Call(A... tArgs) {
        return (Fake::Current()->*M)(tArgs...);
    }
};

#define SLOTFAKE_BIND(zName, zEmpty, ...) \
    if (zName.isBound) t.zName = &SlotCaller<__VA_ARGS__>::template Call<SlotFakeSelf, &SlotFakeSelf::zName>;

#define SLOTS_FAKE(Prefix, Record, LIST)                                                 \
    struct Record##Fake {                                                                \
        typedef Record##Fake SlotFakeSelf;                                               \
        LIST(SLOTFAKE_HOOK)                                                              \
        Record##Fake() = default;                                                        \
        Record##Fake(const Record##Fake&) = delete;                                      \
        Record##Fake& operator=(const Record##Fake&) = delete;                           \
        ~Record##Fake() { Remove(); }                                                    \
        static Record##Fake*& Current() {                                                \
            static Record##Fake* pt = nullptr;                                           \
            return pt;                                                                   \
        }                                                                                \
        /* The record of the bound slots. */                                             \
        Record Bound() const {                                                           \
            Record t{};                                                                  \
            LIST(SLOTFAKE_BIND)                                                          \
            return t;                                                                    \
        }                                                                                \
        void Install(int isAlone = 0) {                                                  \
            Current() = this;                                                            \
            Record t = Bound();                                                          \
            Slots_Override(Prefix##_GetSlotTable(), &t, isAlone);                        \
            isInstalled = true;                                                          \
        }                                                                                \
        void InstallAlone() { Install(1); }                                              \
        void Remove() {                                                                  \
            if (!isInstalled) return;                                                    \
            Slots_ClearOverride(Prefix##_GetSlotTable());                                \
            Current() = nullptr;                                                         \
            isInstalled = false;                                                         \
        }                                                                                \
        bool isInstalled = false;                                                        \
    }
