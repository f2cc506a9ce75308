#pragma once

#include "VideoStream.h"

class QLoggingCategory;
class VideoFrameExchange;

// Entry points of the video library.
void InitializeGstVideoReceiver(int argc, char* argv[], int debuglevel);
void SetDebugLevel(int debuglevel);
void* CreateGstVideoSink(const char* factory);
void SetGstVideoSinkWidget(void* sink, void* widget);
void SetGstVideoSinkFrames(void* sink, VideoFrameExchange* frames);
void ReleaseGstVideoSink(void* sink);
VideoStream* CreateGstVideoStream(VideoStream::Listener* listener);

const QLoggingCategory& VideoReceiverLog();
const QLoggingCategory& GStreamerLog();

