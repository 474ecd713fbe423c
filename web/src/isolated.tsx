// Text that comes from the user, a station or the machine (names, addresses, model ids, messages
// that quote them), isolated from the text around it: whatever direction its own characters set,
// a right-to-left override in a station's name for one, stays inside it.

interface Props {
  text: string;
  /** Cut with "…" to one line when it does not fit; the tooltip then holds the whole text. */
  clip?: boolean;
}

export function Isolated({ text, clip = false }: Props) {
  return clip ? (
    <bdi dir="auto" class="clip" title={text}>
      {text}
    </bdi>
  ) : (
    <bdi dir="auto">{text}</bdi>
  );
}

/** Texts from the system or a station, one list item each, each isolated. */
export function IsolatedItems({ texts }: { texts: readonly string[] }) {
  return (
    <>
      {texts.map((text, index) => (
        <li key={index}>
          <Isolated text={text} />
        </li>
      ))}
    </>
  );
}
