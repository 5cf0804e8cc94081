// A field recorded with `%` whose type has no `Display`: one error, that
// suggests `?`.
#[derive(Debug)]
pub struct Point(i32, i32);

#[vesk::instrument(fields(at = %point))]
pub fn draw(point: Point) {}

fn main() {}
