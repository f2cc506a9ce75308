#pragma once

#include "VideoStream.h"

class QLoggingCategory;
class VideoFrameExchange;

// Entry points of the video library.
void InitializeGstVideoReceiver(int argc, char* argv[], int debuglevel);
// The same start, GStreamer's own part on a thread of its own: the call returns at once
// and the other entry points wait until that part has ended.
void StartGstVideoReceiverInitialization(int argc, char* argv[], int debuglevel);
// Returns once a start begun in the background has ended (at once without one).
void WaitForGstVideoReceiverInitialization();
// Whether that start has ended (true without one); never waits.
bool GstVideoReceiverInitializationDone();
void SetDebugLevel(int debuglevel);
void* CreateGstVideoSink(const char* factory);
void SetGstVideoSinkWidget(void* sink, void* widget);
void SetGstVideoSinkFrames(void* sink, VideoFrameExchange* frames);
void ReleaseGstVideoSink(void* sink);
VideoStream* CreateGstVideoStream(VideoStream::Listener* listener);
// Waits until the threads of the library's streams (and of the servers they ran) have
// ended, as they do once each stream is released and has closed; false when some thread
// still runs after timeoutMs.
bool WaitForGstVideoStreamsToEnd(int timeoutMs);

const QLoggingCategory& VideoReceiverLog();
const QLoggingCategory& GStreamerLog();

