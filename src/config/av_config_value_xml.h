// av_config_value_xml.h: conversion between a configuration value and a TinyXML element.
// XML to value: an element with child elements becomes an Object of its children by element name
// (a later child of a name replaces an earlier one; text, attributes and comments are ignored); a
// leaf's text becomes an Int32 when "%d" scans a number from it (empty text gives 0), else a Double
// when "%lf" does, else a Boolean for exactly "true" or "false", else a String.
// Value to XML: numbers, Booleans and texts become a text node ("%d", "%lf", "true"/"false");
// non-null Object members become child elements appended in member order.
// Threads: any thread, on values and documents that thread owns.
#pragma once

#include <tinyxml.h>

#include "config/av_config_value.h"

namespace nskyz {
namespace av {
namespace Tinyxml {

using TiXmlElement = ::TiXmlElement;

void XmlElementToAVConfigValue(TiXmlElement& source, AVConfigValue& target);
void AVConfigValueToXmlElement(AVConfigValue& source, TiXmlElement& target);

}  // namespace Tinyxml
}  // namespace av
}  // namespace nskyz
