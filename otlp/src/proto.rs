//! The OTLP trace messages this crate sends, as protobuf messages.
//!
//! Written after OTLP's protocol definition (`opentelemetry/proto/collector/trace/v1`,
//! `trace/v1`, `resource/v1`, `common/v1`) with the same field numbers, holding only the
//! fields and value kinds this exporter writes; a decoder skips the others. Public so that
//! tests and tools can decode what was sent:
//!
//! ```
//! use prost::Message;
//! use vesk_otlp::proto::{ExportTraceServiceRequest, ResourceSpans};
//!
//! let request = ExportTraceServiceRequest { resource_spans: vec![ResourceSpans::default()] };
//! let bytes = request.encode_to_vec();
//! assert_eq!(ExportTraceServiceRequest::decode(&bytes[..]).unwrap(), request);
//! ```

/// The body of a `POST /v1/traces`.
#[derive(Clone, PartialEq, prost::Message)]
pub struct ExportTraceServiceRequest {
    /// Spans grouped by the resource (the service) that produced them.
    #[prost(message, repeated, tag = "1")]
    pub resource_spans: Vec<ResourceSpans>,
}

/// The body of a successful answer; it may say that part of the spans were rejected.
#[derive(Clone, PartialEq, prost::Message)]
pub struct ExportTraceServiceResponse {
    /// Set when the server accepted only part of the request.
    #[prost(message, optional, tag = "1")]
    pub partial_success: Option<ExportTracePartialSuccess>,
}

/// How many spans of an accepted request were rejected, and why.
#[derive(Clone, PartialEq, prost::Message)]
pub struct ExportTracePartialSuccess {
    /// The number of rejected spans.
    #[prost(int64, tag = "1")]
    pub rejected_spans: i64,
    /// The server's explanation.
    #[prost(string, tag = "2")]
    pub error_message: String,
}

/// The body of a failed answer (`google.rpc.Status`).
#[derive(Clone, PartialEq, prost::Message)]
pub struct RpcStatus {
    /// A gRPC status code.
    #[prost(int32, tag = "1")]
    pub code: i32,
    /// The server's explanation.
    #[prost(string, tag = "2")]
    pub message: String,
}

/// The spans of one resource.
#[derive(Clone, PartialEq, prost::Message)]
pub struct ResourceSpans {
    /// The resource: `service.name` and other attributes of the process.
    #[prost(message, optional, tag = "1")]
    pub resource: Option<Resource>,
    /// The spans, grouped by the instrumentation scope that made them.
    #[prost(message, repeated, tag = "2")]
    pub scope_spans: Vec<ScopeSpans>,
}

/// What produced the spans, such as a service.
#[derive(Clone, PartialEq, prost::Message)]
pub struct Resource {
    /// The resource's attributes.
    #[prost(message, repeated, tag = "1")]
    pub attributes: Vec<KeyValue>,
}

/// The spans of one instrumentation scope.
#[derive(Clone, PartialEq, prost::Message)]
pub struct ScopeSpans {
    /// The library that made the spans.
    #[prost(message, optional, tag = "1")]
    pub scope: Option<InstrumentationScope>,
    /// The spans.
    #[prost(message, repeated, tag = "2")]
    pub spans: Vec<Span>,
}

/// The library that made a group of spans.
#[derive(Clone, PartialEq, prost::Message)]
pub struct InstrumentationScope {
    /// Its name.
    #[prost(string, tag = "1")]
    pub name: String,
    /// Its version.
    #[prost(string, tag = "2")]
    pub version: String,
}

/// One finished span.
#[derive(Clone, PartialEq, prost::Message)]
pub struct Span {
    /// 16 bytes, shared by every span of the trace.
    #[prost(bytes = "vec", tag = "1")]
    pub trace_id: Vec<u8>,
    /// 8 bytes.
    #[prost(bytes = "vec", tag = "2")]
    pub span_id: Vec<u8>,
    /// The W3C `tracestate` of the trace, as it came from another process.
    #[prost(string, tag = "3")]
    pub trace_state: String,
    /// The parent's 8-byte span id, or empty for a root span.
    #[prost(bytes = "vec", tag = "4")]
    pub parent_span_id: Vec<u8>,
    /// Trace flags in the low byte, and whether the parent is remote.
    #[prost(fixed32, tag = "16")]
    pub flags: u32,
    /// The span's name.
    #[prost(string, tag = "5")]
    pub name: String,
    /// One of the `SPAN_KIND_*` constants.
    #[prost(int32, tag = "6")]
    pub kind: i32,
    /// When the span began, in nanoseconds since the Unix epoch.
    #[prost(fixed64, tag = "7")]
    pub start_time_unix_nano: u64,
    /// When the span ended, in nanoseconds since the Unix epoch.
    #[prost(fixed64, tag = "8")]
    pub end_time_unix_nano: u64,
    /// The span's attributes.
    #[prost(message, repeated, tag = "9")]
    pub attributes: Vec<KeyValue>,
    /// The span's events.
    #[prost(message, repeated, tag = "11")]
    pub events: Vec<Event>,
    /// Events left out because the span had too many.
    #[prost(uint32, tag = "12")]
    pub dropped_events_count: u32,
    /// The spans this one follows from.
    #[prost(message, repeated, tag = "13")]
    pub links: Vec<Link>,
    /// Links left out because the span had too many.
    #[prost(uint32, tag = "14")]
    pub dropped_links_count: u32,
    /// Whether the span failed.
    #[prost(message, optional, tag = "15")]
    pub status: Option<Status>,
}

/// `Span::kind`: an operation inside the process.
pub const SPAN_KIND_INTERNAL: i32 = 1;
/// `Span::kind`: the handling of a request from another process.
pub const SPAN_KIND_SERVER: i32 = 2;
/// `Span::kind`: a request to another process.
pub const SPAN_KIND_CLIENT: i32 = 3;
/// `Span::kind`: a message sent for later handling.
pub const SPAN_KIND_PRODUCER: i32 = 4;
/// `Span::kind`: the handling of a message sent before.
pub const SPAN_KIND_CONSUMER: i32 = 5;
/// `Span::flags`: the trace was sampled.
pub const SPAN_FLAGS_SAMPLED: u32 = 0x01;
/// `Span::flags`: the flags say whether the parent is remote.
pub const SPAN_FLAGS_CONTEXT_HAS_IS_REMOTE: u32 = 0x100;
/// `Span::flags`: the parent is a span of another process.
pub const SPAN_FLAGS_CONTEXT_IS_REMOTE: u32 = 0x200;

/// A moment inside a span.
#[derive(Clone, PartialEq, prost::Message)]
pub struct Event {
    /// In nanoseconds since the Unix epoch.
    #[prost(fixed64, tag = "1")]
    pub time_unix_nano: u64,
    /// The event's name.
    #[prost(string, tag = "2")]
    pub name: String,
    /// The event's attributes.
    #[prost(message, repeated, tag = "3")]
    pub attributes: Vec<KeyValue>,
}

/// A causal link to another span, which need not be in the same trace.
#[derive(Clone, PartialEq, prost::Message)]
pub struct Link {
    /// The linked span's trace id.
    #[prost(bytes = "vec", tag = "1")]
    pub trace_id: Vec<u8>,
    /// The linked span's id.
    #[prost(bytes = "vec", tag = "2")]
    pub span_id: Vec<u8>,
    /// Same meaning as `Span::flags`.
    #[prost(fixed32, tag = "6")]
    pub flags: u32,
}

/// Whether a span failed.
#[derive(Clone, PartialEq, prost::Message)]
pub struct Status {
    /// The error's text.
    #[prost(string, tag = "2")]
    pub message: String,
    /// One of the `STATUS_CODE_*` constants.
    #[prost(int32, tag = "3")]
    pub code: i32,
}

/// `Status::code`: the span failed.
pub const STATUS_CODE_ERROR: i32 = 2;

/// A named attribute.
#[derive(Clone, PartialEq, prost::Message)]
pub struct KeyValue {
    /// The attribute's name.
    #[prost(string, tag = "1")]
    pub key: String,
    /// Its value.
    #[prost(message, optional, tag = "2")]
    pub value: Option<AnyValue>,
}

/// A typed attribute value.
#[derive(Clone, PartialEq, prost::Message)]
pub struct AnyValue {
    /// The value, of one of the kinds this exporter writes.
    #[prost(oneof = "Value", tags = "1, 2, 3, 4")]
    pub value: Option<Value>,
}

/// The kinds of attribute value this exporter writes.
#[derive(Clone, PartialEq, prost::Oneof)]
pub enum Value {
    /// A string.
    #[prost(string, tag = "1")]
    StringValue(String),
    /// A bool.
    #[prost(bool, tag = "2")]
    BoolValue(bool),
    /// A signed 64-bit integer.
    #[prost(int64, tag = "3")]
    IntValue(i64),
    /// A double.
    #[prost(double, tag = "4")]
    DoubleValue(f64),
}

impl KeyValue {
    /// The attribute `key = value`.
    pub fn new(key: impl Into<String>, value: Value) -> KeyValue {
        KeyValue { key: key.into(), value: Some(AnyValue { value: Some(value) }) }
    }
}
