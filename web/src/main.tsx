import { render } from 'preact';
// Before the components: each imports its own styles, which come after the shared ones.
import './base.css';
import { App } from './app';

render(<App />, document.getElementById('root')!);
