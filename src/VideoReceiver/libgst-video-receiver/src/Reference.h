/*
 * Counts references inside the objects themselves and gives some of them a thread with a GLib main
 * loop of its own. AutoRef carries such references around, and those of GStreamer objects as well.
 * Dropping the last reference deletes a plain object at once; a WorkerImpl object whose thread was
 * started queues a quit of its loop instead, and that thread deletes the object after the loop
 * returns. Construct comes before ScheduleCall, as it creates the context the calls are queued on.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include <glib.h>
#include <gst/gst.h>

#include "Logger.h"

// Intrusive reference counting and per-object worker threads of the video library.

class Reference
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual ~Reference() = default;
};

template <class Base>
class ReferenceImpl : public Base
{
public:
    uint32_t AddRef() override { return static_cast<uint32_t>(++_count); }

    uint32_t Release() override
    {
        // The result of the decrement is kept, since another thread may change _count or delete
        // the object right after it.
        const int32_t count = --_count;
        if (count != 0) {
            return static_cast<uint32_t>(count);
        }
        // False means that the object is deleted elsewhere, perhaps already before this returns,
        // so no member may be touched afterwards.
        if (!ShouldDeleteObject()) {
            return 0;
        }
        // Called before the destructor, while the derived parts still exist and their overrides
        // are reached.
        OnFinalRelease();
        delete this;
        return 0;
    }

    virtual bool ShouldDeleteObject() { return true; }
    virtual void OnFinalRelease() {}

protected:
    ReferenceImpl() = default;
    ~ReferenceImpl() override = default;

private:
    // Starts at 1 for the creator, who hands that reference to AutoRef's constructor;
    // AutoRef::Share would add a second one.
    std::atomic<int32_t> _count{1};
};

// The worker threads of the library that have not ended yet, process-wide: a process
// that ends waits for them, so that nothing of the library still runs (and logs) while
// the process's own objects go.
namespace WorkerThreads {
void Started();
void Ended();
// True once no worker thread is left; false when some still run after timeoutMs.
bool WaitForAll(int timeoutMs);
}

template <class Derived, class Base>
class WorkerImpl : public ReferenceImpl<Base>
{
public:
    using Function = std::function<void()>;

    // On failure, what was already created stays in the members for the destructor to release.
    // With no thread, the last Release then deletes the object directly.
    bool Construct()
    {
        _context = g_main_context_new();
        if (!_context) {
            SKL_ERROR("failed to create video receiver's context");
            return false;
        }
        _loop = g_main_loop_new(_context, FALSE);
        if (!_loop) {
            SKL_ERROR("failed to create video receiver's loop");
            return false;
        }
        GError* error = nullptr;
        // Counted before the thread exists, because the new thread could reach its own Ended()
        // before g_thread_try_new returns.
        WorkerThreads::Started();
        _thread = g_thread_try_new(nullptr, &WorkerImpl::Thread, this, &error);
        if (!_thread) {
            WorkerThreads::Ended();
            if (error) {
                g_error_free(error);
            }
            SKL_ERROR("failed to create video receiver's thread");
            return false;
        }
        return true;
    }

    // Queues a call on the object's own context; callable from any thread.
    bool ScheduleCall(Function function, uint32_t delayMs = 0, uint32_t cycles = 1, const char* name = nullptr)
    {
        GSource* source = nullptr;
        if (delayMs == 0) {
            g_assert(cycles == 1 && "cycles == 1");
            // Idle sources have a lower priority than timeouts, so a due delayed call runs ahead
            // of the undelayed ones.
            source = g_idle_source_new();
        } else {
            source = g_timeout_source_new(delayMs);
        }
        if (!source) {
            SKL_ERROR("failed to create source for the call");
            return false;
        }
        auto* data = new CallData;
        data->delayMs = delayMs;
        data->cycles = cycles;
        if (name && *name) {
            data->name = name;
        } else {
            std::ostringstream text;
            text << static_cast<const void*>(&function);
            data->name = text.str();
        }
        data->function = std::move(function);
        data->lastRun = std::chrono::steady_clock::now();
        // The source owns the data from here: DestroyCallHandler frees it with the source, after
        // the last run or when the context goes with the call still waiting.
        g_source_set_callback(source, &WorkerImpl::RunCallHandler, data, &WorkerImpl::DestroyCallHandler);
        g_source_attach(source, _context);
        // The context holds its own reference to an attached source.
        g_source_unref(source);
        return true;
    }

    bool ShouldDeleteObject() override
    {
        if (!_thread) {
            return true;
        }
        GMainLoop* loop = _loop;
        // Queued rather than called directly: g_main_loop_run marks the loop as running on entry,
        // so a quit given before the thread gets there would be lost.
        ScheduleCall([loop]() { g_main_loop_quit(loop); }, 0, 1, "g_main_loop_quit()");
        return false;
    }

    bool IsWorkerThread() const { return _thread && g_thread_self() == _thread; }

protected:
    WorkerImpl() = default;

    ~WorkerImpl() override
    {
        // Unreferenced, not joined: this normally runs on that very thread, which cannot join
        // itself.
        if (_thread) {
            g_thread_unref(_thread);
        }
        if (_loop) {
            g_main_loop_unref(_loop);
        }
        if (_context) {
            g_main_context_unref(_context);
        }
    }

    void Run() { g_main_loop_run(_loop); }

    GMainContext* context() const { return _context; }
    GMainLoop* loop() const { return _loop; }

private:
    struct CallData
    {
        Function function;
        uint32_t delayMs = 0;
        uint32_t cycles = 1;
        std::string name;
        std::chrono::steady_clock::time_point lastRun;
    };

    static gpointer Thread(gpointer pointer)
    {
        auto* self = static_cast<WorkerImpl*>(pointer);
        // Called through Derived, so a class that declares its own Run gets it called without a
        // virtual function.
        static_cast<Derived*>(self)->Run();
        delete self;
        // Comes after the deletion, so that WorkerThreads::WaitForAll covers the destructor too.
        WorkerThreads::Ended();
        return nullptr;
    }

    static gboolean RunCallHandler(gpointer pointer)
    {
        auto* data = static_cast<CallData*>(pointer);
        if (!data) {
            return FALSE;
        }
        const auto now = std::chrono::steady_clock::now();
        // Measured from the scheduling or from the start of the previous run. With a delay of 200
        // ms, a run after 350 ms is 150 ms late and logged; one after 250 ms is not.
        const long long late =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - data->lastRun).count() -
            static_cast<long long>(data->delayMs);
        if (late > 100) {
            SKL_WARNING("%s was scheduled %lld ms late", data->name.c_str(), late);
        }
        data->lastRun = now;
        if (data->function) {
            data->function();
        }
        const auto took = std::chrono::steady_clock::now() - now;
        // Logs calls that took 6 ms or longer.
        if (std::chrono::duration_cast<std::chrono::nanoseconds>(took).count() > 5999999) {
            SKL_WARNING("%s took %lld ms", data->name.c_str(),
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        }
        // 0 cycles repeat without end. With 3, the count goes to 2, 1 and 0, and the third run
        // returns FALSE, which removes the source.
        if (data->cycles == 0) {
            return TRUE;
        }
        data->cycles -= 1;
        return data->cycles > 0 ? TRUE : FALSE;
    }

    static void DestroyCallHandler(gpointer pointer) { delete static_cast<CallData*>(pointer); }

    GMainContext* _context = nullptr;
    GMainLoop* _loop = nullptr;
    GThread* _thread = nullptr;
};

// Holds at most one reference to a counted library object or a GStreamer object.
template <class T>
class AutoRef
{
public:
    AutoRef() = default;
    // Adopts a reference the caller already owns.
    explicit AutoRef(T* object) : _object(object) {}
    AutoRef(const AutoRef& other) : _object(other._object) { _ref(_object); }
    AutoRef(AutoRef&& other) noexcept : _object(other._object) { other._object = nullptr; }
    ~AutoRef() { Release(); }

    AutoRef& operator=(const AutoRef& other)
    {
        T* previous = _object;
        _object = other._object;
        // Taken before the previous reference is dropped, so that self-assignment cannot delete
        // the object.
        _ref(_object);
        _unref(previous);
        return *this;
    }

    AutoRef& operator=(AutoRef&& other) noexcept
    {
        if (this != &other) {
            Release();
            _object = other._object;
            other._object = nullptr;
        }
        return *this;
    }

    // Takes a new reference of its own to the object.
    static AutoRef Share(T* object)
    {
        _ref(object);
        return AutoRef(object);
    }

    void Release()
    {
        T* previous = _object;
        // Emptied before the reference is dropped, so that code run by the object's destruction
        // finds nothing here to release again.
        _object = nullptr;
        _unref(previous);
    }

    // Gives up the held reference without dropping it.
    T* Detach()
    {
        T* object = _object;
        _object = nullptr;
        return object;
    }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }

private:
    static void _ref(T* object)
    {
        if (!object) {
            return;
        }
        // Chosen at compile time: a T not derived from Reference is handled as a GstObject.
        // gst_object_ref leaves a floating reference floating.
        if constexpr (std::is_base_of_v<Reference, T>) {
            object->AddRef();
        } else {
            gst_object_ref(object);
        }
    }

    static void _unref(T* object)
    {
        if (!object) {
            return;
        }
        if constexpr (std::is_base_of_v<Reference, T>) {
            object->Release();
        } else {
            gst_object_unref(object);
        }
    }

    T* _object = nullptr;
};
