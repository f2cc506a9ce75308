#pragma once

#include "GeoJsonFeature.h"

// The property dialects of national restriction-zone files. Each fills the zone fields
// of its GenericParser from one feature object and reports whether it read the feature
// to the end.

// Plain GeoJSON features with snake_case limit names and no restriction member.
class GermanStyleFeature : public GenericParser
{
public:
    bool parse(const QJsonObject& feature) override;
};

// Geographical zones with their properties at the feature's top level and an array of
// volumes in "geometry", each with a horizontal projection and its vertical limits.
class CypriotStyleFeature : public GenericParser
{
public:
    bool parse(const QJsonObject& feature) override;
};

// Plain GeoJSON features whose properties carry the limit and restriction names of the
// geographical zone format plus styling names.
class SwissStyleFeature : public GenericParser
{
public:
    bool parse(const QJsonObject& feature) override;
};
