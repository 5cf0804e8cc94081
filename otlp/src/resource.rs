//! The resource: what the backend knows the process by.

use crate::convert::{SCOPE_NAME, SCOPE_VERSION};
use crate::proto::{KeyValue, Resource, Value};

/// The program's file name without its extension, for a service that was given no name.
pub(crate) fn program_name() -> String {
    let path = std::env::current_exe().ok().or_else(|| std::env::args_os().next().map(Into::into));
    path.as_deref()
        .and_then(std::path::Path::file_stem)
        .map(|stem| stem.to_string_lossy().into_owned())
        .filter(|name| !name.is_empty())
        .unwrap_or_else(|| "unknown_service".into())
}

/// `service.name`, the process id, the telemetry SDK's name, language and version, and the
/// attributes from `OTEL_RESOURCE_ATTRIBUTES` (which cannot replace the service's name).
pub(crate) fn resource(service_name: &str, extra: &[(String, String)]) -> Resource {
    let mut attributes = vec![
        KeyValue::new("service.name", Value::StringValue(service_name.into())),
        KeyValue::new("process.pid", Value::IntValue(std::process::id().into())),
        KeyValue::new("telemetry.sdk.name", Value::StringValue(SCOPE_NAME.into())),
        KeyValue::new("telemetry.sdk.language", Value::StringValue("rust".into())),
        KeyValue::new("telemetry.sdk.version", Value::StringValue(SCOPE_VERSION.into())),
    ];
    for (key, value) in extra {
        match attributes.iter_mut().find(|attribute| attribute.key == *key) {
            Some(_) if key == "service.name" => {}
            Some(existing) => {
                *existing = KeyValue::new(key.as_str(), Value::StringValue(value.clone()))
            }
            None => attributes.push(KeyValue::new(key.as_str(), Value::StringValue(value.clone()))),
        }
    }
    Resource { attributes }
}
